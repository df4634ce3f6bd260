// REST reads and writes through the SDK's query builder (postgrest-js), with
// the answers and error codes that the SDK's and PostgREST's documentation give.
import { randomUUID } from 'node:crypto';

const kestrel = 'a0000000-0000-4000-8000-000000000001';
const northPit = 'c0000000-0000-4000-8000-000000000001';

// A fresh operator row of North Pit, unique to the check that makes it.
function operator(fields = {}) {
  return { id: randomUUID(), org_id: kestrel, site_id: northPit, name: `Conformance ${randomUUID().slice(0, 8)}`, ...fields };
}

export default [
  {
    name: 'select answers an array of the selected columns in order',
    doc: 'select("code,name").order("code", {ascending:false}) answers {data: [rows], error: null, status: 200}',
    async run(t) {
      const db = await t.signedIn('tally_clerk');
      const r = await db.from('sites').select('code,name').order('code', { ascending: false });
      const rows = t.noError(r, 'select');
      t.equal(r.status, 200, 'status');
      t.equal(rows.map((x) => x.code), ['SPIT', 'NPIT'], 'codes in descending order');
      t.equal(Object.keys(rows[0]).sort(), ['code', 'name'], 'columns');
    },
  },
  {
    name: 'filters eq, neq, gt, lte, in, is, like and not select their rows',
    doc: 'each filter method narrows the rows as the PostgREST operator of its name does',
    async run(t) {
      const db = await t.signedIn('tally_clerk');
      const base = () => db.from('materials').select('sort_order').eq('site_id', northPit);
      const cases = [
        ['eq', (q) => q.eq('sort_order', 2), 1], ['neq', (q) => q.neq('sort_order', 2), 3],
        ['gt', (q) => q.gt('sort_order', 2), 2], ['lte', (q) => q.lte('sort_order', 2), 2],
        ['in', (q) => q.in('sort_order', [1, 3, 9]), 2], ['is null', (q) => q.is('description', null), 4],
        ['like', (q) => q.like('name', 'Seam*'), 2], ['ilike', (q) => q.ilike('name', '%COAL'), 2],
        ['not', (q) => q.not('sort_order', 'eq', 2), 3],
      ];
      for (const [what, narrow, n] of cases) {
        const rows = t.noError(await narrow(base()), what);
        t.equal(rows.length, n, `rows of ${what}`);
      }
    },
  },
  {
    name: 'insert with select answers 201 and the written row',
    doc: 'insert(row).select() answers {data: [row], status: 201}; insert(row) alone answers data null, status 201',
    async run(t) {
      const db = await t.signedIn('tally_clerk');
      const row = operator();
      const r = await db.from('operators').insert(row).select('id,name');
      t.equal(t.noError(r, 'insert().select()'), [{ id: row.id, name: row.name }], 'data');
      t.equal(r.status, 201, 'status');
      const quiet = await db.from('operators').insert(operator());
      t.noError(quiet, 'insert()');
      t.equal([quiet.status, quiet.data], [201, null], 'status and data of a minimal insert');
    },
  },
  {
    name: 'a duplicate key answers 409 with code 23505',
    doc: 'PostgREST maps a uniqueness violation (23505) to 409 Conflict with code, message, details and hint',
    async run(t) {
      const db = await t.signedIn('tally_clerk');
      const row = operator();
      t.noError(await db.from('operators').insert(row), 'first insert');
      const e = t.failed(await db.from('operators').insert(row), 409, { code: '23505' }, 'second insert');
      t.ok(['message', 'details', 'hint'].every((k) => k in e), 'the error carries message, details and hint', e);
    },
  },
  {
    name: 'upsert merges a duplicate on its key',
    doc: 'upsert(row, {onConflict: "id"}).select() answers 201 and the merged row',
    async run(t) {
      const db = await t.signedIn('tally_clerk');
      const row = operator();
      t.noError(await db.from('operators').insert(row), 'insert');
      const r = await db.from('operators').upsert({ ...row, name: 'Merged name' }, { onConflict: 'id' }).select('name');
      t.equal(t.noError(r, 'upsert'), [{ name: 'Merged name' }], 'data');
      t.equal(r.status, 201, 'status');
    },
  },
  {
    name: 'update and delete with a filter answer the rows they touched',
    doc: 'update(v).eq(...).select() answers 200 with the changed rows; delete().eq(...) answers 204 and data null',
    async run(t) {
      const db = await t.signedIn('tally_clerk');
      const row = operator();
      t.noError(await db.from('operators').insert(row), 'insert');
      const up = await db.from('operators').update({ notes: 'night crew' }).eq('id', row.id).select('notes');
      t.equal([up.status, t.noError(up, 'update')], [200, [{ notes: 'night crew' }]], 'update');
      const del = await db.from('operators').delete().eq('id', row.id);
      t.noError(del, 'delete');
      t.equal([del.status, del.data], [204, null], 'delete');
      t.equal(t.noError(await db.from('operators').select('id').eq('id', row.id), 'read back'), [], 'rows left');
    },
  },
  {
    name: 'single answers one object and maybeSingle answers null for no row',
    doc: 'single() answers the row as an object; maybeSingle() answers {data: null, error: null} when no row matches',
    async run(t) {
      const db = await t.signedIn('tally_clerk');
      const one = await db.from('sites').select('code').eq('code', 'NPIT').single();
      t.equal(t.noError(one, 'single()'), { code: 'NPIT' }, 'data');
      const none = await db.from('sites').select('code').eq('code', 'NONE').maybeSingle();
      t.equal([t.noError(none, 'maybeSingle()'), none.status], [null, 200], 'data and status');
    },
  },
  {
    name: 'range with count exact answers the rows and the total',
    doc: 'select("*", {count: "exact"}).range(2, 4) answers three rows and count, the number of all matching rows',
    async run(t) {
      const db = await t.signedIn('tally_clerk');
      const all = t.noError(await db.from('machines').select('fleet_no').eq('site_id', northPit).order('fleet_no'), 'all');
      const r = await db.from('machines').select('fleet_no', { count: 'exact' }).eq('site_id', northPit).order('fleet_no').range(2, 4);
      t.equal(t.noError(r, 'range'), all.slice(2, 5), 'rows');
      t.equal(r.count, all.length, 'count');
    },
  },
  {
    name: 'an unknown column answers 400 with code 42703',
    doc: 'selecting a column the table lacks answers 400 and code 42703',
    async run(t) {
      const db = await t.signedIn('tally_clerk');
      t.failed(await db.from('sites').select('id,no_such_column'), 400, { code: '42703' }, 'select');
    },
  },
  {
    name: 'a signed-out read of a guarded table answers 401 with code 42501',
    doc: 'PostgREST answers 401 to an anonymous request refused for lack of privilege (42501), 403 to a signed-in one',
    async run(t) {
      const anon = t.client();
      t.failed(await anon.from('sites').select('id'), 401, { code: '42501' }, 'anonymous read');
      const db = await t.signedIn('tally_clerk');
      t.failed(await db.from('operators').insert(operator({ org_id: 'a0000000-0000-4000-8000-000000000002' })),
        403, { code: '42501' }, 'signed-in write refused by policy');
    },
  },
  {
    name: 'rpc calls a procedure with named arguments',
    doc: 'rpc(name, args) answers {data: the function result, error: null, status: 200}',
    async run(t) {
      const db = await t.signedIn('tally_clerk');
      const uuid = randomUUID();
      const r = await db.rpc('register_device', { p_device_uuid: uuid, p_platform: 'linux', p_name: 'conformance' });
      t.equal(t.noError(r, 'rpc').device_uuid, uuid, 'device_uuid of the answer');
      t.equal(r.status, 200, 'status');
    },
  },
  {
    name: 'an unknown procedure answers 404 with code PGRST202',
    doc: 'rpc of a function not in the schema cache answers 404 and code PGRST202',
    async run(t) {
      const db = await t.signedIn('tally_clerk');
      t.failed(await db.rpc('no_such_procedure', { a: 1 }), 404, { code: 'PGRST202' }, 'rpc');
    },
  },
];
