// REST reads and writes through the SDK's query builder (postgrest-js), with
// the answers and error codes that the SDK's and PostgREST's documentation give.
import { randomUUID } from 'node:crypto';
import { northPit, operatorRow as operator } from '../support.mjs';

export default [
  {
    name: 'select answers an array of the selected columns in order',
    doc: 'select("code,name").order("code", {ascending:false}) answers {data: [rows], error: null, status: 200}',
    async run(t) {
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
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
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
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
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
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
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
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
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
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
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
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
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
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
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
      const all = t.noError(await db.from('machines').select('fleet_no').eq('site_id', northPit).order('fleet_no'), 'all');
      const r = await db.from('machines').select('fleet_no', { count: 'exact' }).eq('site_id', northPit).order('fleet_no').range(2, 4);
      t.equal(t.noError(r, 'range'), all.slice(2, 5), 'rows');
      t.equal(r.count, all.length, 'count');
    },
  },
  {
    name: 'a space in a filter value travels as "+" and a plus as %2B',
    doc: 'eq(column, value) matches the value as written: the SDK form-encodes the query (a space as "+"), which PostgREST decodes',
    async run(t) {
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
      const row = operator({ name: `Night crew+${randomUUID().slice(0, 8)}` });
      t.noError(await db.from('operators').insert(row), 'insert');
      t.equal(t.noError(await db.from('operators').select('id').eq('name', row.name), 'eq'), [{ id: row.id }], 'rows');
      t.equal(t.noError(await db.from('materials').select('name').eq('site_id', northPit).eq('name', 'Seam 2 coal'),
        'eq with a space'), [{ name: 'Seam 2 coal' }], 'rows');
    },
  },
  {
    name: 'or() joins conditions, with and() and or() nested in it',
    doc: 'or("a.eq.1,and(b.gt.2,c.is.null)") answers the rows meeting any of the conditions, nested groups as PostgREST reads them',
    async run(t) {
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
      const q = () => db.from('materials').select('sort_order').eq('site_id', northPit).order('sort_order');
      const cases = [
        ['sort_order.eq.1,sort_order.eq.3', [1, 3]],
        ['sort_order.eq.4,and(sort_order.gt.1,sort_order.lt.3)', [2, 4]],
        ['and(sort_order.gte.2,or(sort_order.eq.2,sort_order.eq.4)),sort_order.eq.1', [1, 2, 4]],
        ['sort_order.in.(3,4),name.eq."Seam 4 coal"', [2, 3, 4]],
        ['not.and(sort_order.gt.1,sort_order.lt.4)', [1, 4]],
      ];
      const all = t.noError(await q(), 'all').map((r) => r.sort_order);
      t.equal(all, [1, 2, 3, 4], 'sort orders of North Pit');
      for (const [filter, expected] of cases) {
        const rows = t.noError(await q().or(filter), `or(${filter})`);
        t.equal(rows.map((r) => r.sort_order), expected, `or(${filter})`);
      }
      t.failed(await q().or('sort_order.eq.1,and(sort_order.gt.1'), 400, { code: 'PGRST100' }, 'unbalanced or()');
    },
  },
  {
    name: 'an update or delete without a filter answers 400 with code 21000 and changes nothing',
    doc: 'update() and delete() must be combined with filters; without one the hosted service refuses the statement (21000, "... requires a WHERE clause")',
    async run(t) {
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
      const row = operator();
      t.noError(await db.from('operators').insert(row), 'insert');
      t.failed(await db.from('operators').update({ notes: 'everyone' }), 400,
        { code: '21000', message: 'UPDATE requires a WHERE clause' }, 'update without a filter');
      t.failed(await db.from('operators').delete(), 400,
        { code: '21000', message: 'DELETE requires a WHERE clause' }, 'delete without a filter');
      t.equal(t.noError(await db.from('operators').select('notes').eq('id', row.id), 'read back'), [{ notes: null }], 'row');
    },
  },
  {
    name: 'single() after a write of another number of rows answers 406 PGRST116 and rolls the write back',
    doc: 'single() on insert/update answers 406, code PGRST116, "Cannot coerce the result to a single JSON object", and PostgREST rolls back the write',
    async run(t) {
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
      const a = operator(), b = operator();
      const e = t.failed(await db.from('operators').insert([a, b]).select().single(), 406,
        { code: 'PGRST116', message: 'Cannot coerce the result to a single JSON object', details: 'The result contains 2 rows' },
        'insert of two rows with single()');
      t.ok(e, 'error');
      t.equal(t.noError(await db.from('operators').select('id').in('id', [a.id, b.id]), 'read back'), [], 'rows kept');
      t.noError(await db.from('operators').insert([a, b]), 'insert');
      t.failed(await db.from('operators').update({ notes: 'both' }).in('id', [a.id, b.id]).select().single(), 406,
        { code: 'PGRST116' }, 'update of two rows with single()');
      const notes = t.noError(await db.from('operators').select('notes').in('id', [a.id, b.id]), 'read back');
      t.equal(notes, [{ notes: null }, { notes: null }], 'rows after the refused update');
      const one = await db.from('operators').update({ notes: 'one' }).eq('id', a.id).select('notes').single();
      t.equal(t.noError(one, 'update of one row with single()'), { notes: 'one' }, 'data');
    },
  },
  {
    name: 'writes with count exact answer the number of rows they touched',
    doc: 'insert/update/delete(..., {count: "exact"}) answer count, the number of rows written',
    async run(t) {
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
      const rows = [operator(), operator(), operator()];
      const ids = rows.map((r) => r.id);
      const ins = await db.from('operators').insert(rows, { count: 'exact' });
      t.equal([t.noError(ins, 'insert'), ins.count, ins.status], [null, 3, 201], 'insert data, count, status');
      const up = await db.from('operators').update({ notes: 'counted' }, { count: 'exact' }).in('id', ids.slice(0, 2));
      t.equal([up.count, up.status], [2, 204], 'update count, status');
      const del = await db.from('operators').delete({ count: 'exact' }).in('id', ids).select('id');
      t.equal([t.noError(del, 'delete').length, del.count, del.status], [3, 3, 200], 'delete rows, count, status');
    },
  },
  {
    name: 'an insert of a list writes every row or none',
    doc: 'insert([rows], {count: "exact"}).select() answers 201 with every row in the order sent and count, the number of rows; PostgREST runs a request in one transaction, so a list holding a refused row writes none of it',
    async run(t) {
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
      const rows = [operator(), operator(), operator()];
      const r = await db.from('operators').insert(rows, { count: 'exact' }).select('id,name');
      t.equal([t.noError(r, 'insert([...]).select()'), r.count, r.status],
        [rows.map((x) => ({ id: x.id, name: x.name })), 3, 201], 'rows, count and status');
      const fresh = [operator(), operator(), rows[1]];  // the last is there already
      t.failed(await db.from('operators').insert(fresh), 409, { code: '23505' }, 'a list with a duplicate');
      t.equal(t.noError(await db.from('operators').select('id').in('id', fresh.slice(0, 2).map((x) => x.id)), 'read back'),
        [], 'rows of the refused list');
      const denied = [operator(), operator({ org_id: 'a0000000-0000-4000-8000-000000000002' })];
      t.failed(await db.from('operators').insert(denied), 403, { code: '42501' }, 'a list with a row of another organisation');
      t.equal(t.noError(await db.from('operators').select('id').eq('id', denied[0].id), 'read back'), [],
        'the allowed row of the refused list');
    },
  },
  {
    name: 'an upsert of a list merges and inserts every row or none',
    doc: 'upsert([rows], {onConflict: "id", count: "exact"}).select() answers 201 with every row, merged or inserted, and their count; a list holding a refused row changes nothing',
    async run(t) {
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
      const there = operator();
      t.noError(await db.from('operators').insert(there), 'insert');
      const added = operator();
      const r = await db.from('operators')
        .upsert([{ ...there, name: 'Merged name' }, added], { onConflict: 'id', count: 'exact' }).select('id,name');
      t.equal([t.noError(r, 'upsert([...]).select()'), r.count, r.status],
        [[{ id: there.id, name: 'Merged name' }, { id: added.id, name: added.name }], 2, 201], 'rows, count and status');
      const quiet = await db.from('operators').upsert([{ ...there, name: 'Quiet' }, { ...added, name: 'Quiet too' }],
        { onConflict: 'id' });
      t.equal([t.noError(quiet, 'upsert([...])'), quiet.status], [null, 201], 'data and status of a minimal upsert');
      const denied = [{ ...there, name: 'Refused' }, operator({ org_id: 'a0000000-0000-4000-8000-000000000002' })];
      t.failed(await db.from('operators').upsert(denied, { onConflict: 'id' }), 403, { code: '42501' },
        'a list with a row of another organisation');
      t.equal(t.noError(await db.from('operators').select('name').in('id', [there.id, added.id]).order('name'), 'read back'),
        [{ name: 'Quiet' }, { name: 'Quiet too' }], 'rows after the refused list');
    },
  },
  {
    name: 'a partial page with count exact answers 206, the whole set 200',
    doc: 'with count "exact", PostgREST answers 206 Partial Content when the range holds fewer rows than the total, 200 when it holds them all',
    async run(t) {
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
      const q = () => db.from('machines').select('id', { count: 'exact' }).eq('site_id', northPit).order('id');
      const part = await q().range(0, 1);
      t.equal([t.noError(part, 'range(0, 1)').length, part.status], [2, 206], 'rows and status of a part');
      const whole = await q();
      t.equal([t.noError(whole, 'all').length, whole.status, whole.count], [part.count, 200, part.count],
        'rows, status and count of the whole set');
    },
  },
  {
    name: 'a range past the end with count exact answers 416 PGRST103',
    doc: 'an offset beyond the counted rows answers 416, code PGRST103, "Requested range not satisfiable"',
    async run(t) {
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
      const r = await db.from('machines').select('id', { count: 'exact' }).eq('site_id', northPit).range(500, 509);
      t.failed(r, 416, { code: 'PGRST103', message: 'Requested range not satisfiable' }, 'range(500, 509)');
    },
  },
  {
    name: 'an unknown table answers 404 with code PGRST205',
    doc: 'from(table) of a table not in the schema cache answers 404, code PGRST205, "Could not find the table \'public.<name>\' in the schema cache"',
    async run(t) {
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
      t.failed(await db.from('no_such_table').select('*'), 404,
        { code: 'PGRST205', message: "Could not find the table 'public.no_such_table' in the schema cache" }, 'select');
    },
  },
  {
    name: 'a procedure called with GET cannot write',
    doc: 'rpc(name, args, {get: true}) runs in a read-only transaction: a procedure that writes answers 405 with code 25006',
    async run(t) {
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
      const uuid = randomUUID();
      t.failed(await db.rpc('register_device', { p_device_uuid: uuid }, { get: true }), 405, { code: '25006' }, 'GET rpc');
      t.equal(t.noError(await db.from('devices').select('id').eq('device_uuid', uuid), 'read back'), [], 'devices written');
    },
  },
  {
    name: 'an unknown column answers 400 with code 42703',
    doc: 'selecting a column the table lacks answers 400 and code 42703',
    async run(t) {
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
      t.failed(await db.from('sites').select('id,no_such_column'), 400, { code: '42703' }, 'select');
    },
  },
  {
    name: 'a signed-out read of a guarded table answers 401 with code 42501',
    doc: 'PostgREST answers 401 to an anonymous request refused for lack of privilege (42501), 403 to a signed-in one',
    async run(t) {
      const anon = t.client();
      t.failed(await anon.from('sites').select('id'), 401, { code: '42501' }, 'anonymous read');
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
      t.failed(await db.from('operators').insert(operator({ org_id: 'a0000000-0000-4000-8000-000000000002' })),
        403, { code: '42501' }, 'signed-in write refused by policy');
    },
  },
  {
    name: 'rpc calls a procedure with named arguments',
    doc: 'rpc(name, args) answers {data: the function result, error: null, status: 200}',
    async run(t) {
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
      const uuid = randomUUID();
      const r = await db.rpc('register_device', { p_device_uuid: uuid, p_platform: 'linux', p_name: 'conformance' });
      t.equal(t.noError(r, 'rpc').device_uuid, uuid, 'device_uuid of the answer');
      t.equal(r.status, 200, 'status');
    },
  },
  {
    name: 'an unknown procedure answers 404 with code PGRST202',
    doc: 'rpc of a function not in the schema cache answers 404, code PGRST202, "Could not find the function public.<name>(<arguments>) in the schema cache"',
    async run(t) {
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
      t.failed(await db.rpc('no_such_procedure', { b: 2, a: 1 }), 404, {
        code: 'PGRST202',
        message: 'Could not find the function public.no_such_procedure(a, b) in the schema cache',
        details: 'Searched for the function public.no_such_procedure with parameters a, b or with a single unnamed json/jsonb parameter, but no matches were found in the schema cache.',
      }, 'rpc');
    },
  },
];
