// Remote procedures through the SDK's rpc() (postgrest-js), with the answers
// that the SDK's and PostgREST's documentation give: arguments matched by
// name, results by the procedure's return type, raised errors with their
// SQLSTATE and the HTTP status of PostgREST's table.
import { randomUUID } from 'node:crypto';
import { kestrel, northPit } from '../support.mjs';

const nobody = 'a0000000-0000-4000-8000-00000000ffff';

export default [
  {
    name: 'a procedure returning one value answers it as data',
    doc: 'rpc(name, args) answers {data: the function\'s value, error: null, status: 200}; arguments left out take their defaults',
    async run(t) {
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
      const uuid = `conformance-${randomUUID()}`;
      const r = await db.rpc('register_device', { p_device_uuid: uuid });
      const row = t.noError(r, 'register_device');
      t.equal([r.status, row.device_uuid, row.platform, row.name, row.user_id], [200, uuid, 'unknown', null, t.account('tally_clerk', 'KESTREL', 'NPIT').id],
        'status and the device row');
      const again = t.noError(await db.rpc('register_device', { p_device_uuid: uuid, p_platform: 'linux' }), 'register_device again');
      t.equal([again.id, again.platform], [row.id, 'linux'], 'the same device, refreshed');
      t.equal(t.noError(await db.rpc('accept_my_invite'), 'accept_my_invite without arguments'), { accepted: 0 }, 'data');
    },
  },
  {
    name: 'a procedure returning a table answers an array of rows',
    doc: 'rpc of a set-returning function answers data as an array of row objects with the columns of its result type',
    async run(t) {
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
      const r = await db.rpc('end_machine_hour', {
        p_shift_id: nobody, p_machine_id: nobody, p_hour_slot: '2026-09-01T10:00:00Z', p_reason: 'conformance', p_ended_at: null });
      t.equal([r.status, t.noError(r, 'end_machine_hour')], [200, [{ lines_ended: 0, transactions_ended: 0, loads_ended: 0, bcm_removed: 0 }]],
        'status and rows');
    },
  },
  {
    name: 'a procedure that raises answers its SQLSTATE, message, details and hint with PostgREST\'s status',
    doc: 'an error raised in a function answers {code: SQLSTATE, message, details, hint}; 22xxx and other codes answer 400, 42501 answers 401 to an anonymous caller (403 signed in)',
    async run(t) {
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
      const cases = [
        ['a blank device id', db.rpc('register_device', { p_device_uuid: '  ' }), 400, { code: '22023', message: 'A device needs its device id.', details: null, hint: null }],
        ['another user\'s device', db.rpc('revoke_device', { p_device_id: nobody }), 400, { code: '22023', message: 'None of your devices has that id.' }],
        ['not a list', db.rpc('file_refused_captures', { p_rows: { a: 1 } }), 400, { code: '22023', message: 'p_rows must be a list of refused captures.' }],
        ['a text for a uuid', db.rpc('revoke_device', { p_device_id: 'not-a-uuid' }), 400, { code: '22P02', message: 'invalid input syntax for type uuid: "not-a-uuid"' }],
        ['an anonymous caller', t.client().rpc('register_device', { p_device_uuid: 'x' }), 401, { code: '42501' }],
      ];
      for (const [what, call, status, fields] of cases) t.failed(await call, status, fields, what);
    },
  },
  {
    name: 'arguments are matched by name: a missing or an unknown one answers 404 PGRST202',
    doc: 'PostgREST finds a function by its name and the names of the arguments sent; none matching answers 404, code PGRST202, "Could not find the function public.<name>(<arguments>) in the schema cache" ("... without parameters ..." for none)',
    async run(t) {
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
      t.failed(await db.rpc('revoke_device', {}), 404, {
        code: 'PGRST202', message: 'Could not find the function public.revoke_device without parameters in the schema cache',
        details: 'Searched for the function public.revoke_device without parameters or with a single unnamed json/jsonb parameter, but no matches were found in the schema cache.',
      }, 'no arguments');
      t.failed(await db.rpc('revoke_device', { p_device_id: nobody, p_extra: 1 }), 404, {
        code: 'PGRST202', message: 'Could not find the function public.revoke_device(p_device_id, p_extra) in the schema cache',
      }, 'an unknown argument');
      t.failed(await db.rpc('end_machine_hour', { p_shift_id: nobody }), 404, { code: 'PGRST202' }, 'required arguments left out');
    },
  },
  {
    name: 'a procedure\'s writes are the caller\'s and visible at once',
    doc: 'rpc runs the function in the caller\'s transaction with the caller\'s rights: a row it writes for the caller is read back by the caller\'s next select',
    async run(t) {
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
      const rowId = randomUUID();
      const filed = await db.rpc('file_refused_captures', { p_rows: [{ site_id: 'c0000000-0000-4000-8000-000000000001', table_name: 'operators',
        row_id: rowId, method: 'POST', status: 409, error: 'conformance', payload: { a: 1 }, refused_at: '2026-09-01T10:00:00.000Z' }] });
      t.equal(t.noError(filed, 'file_refused_captures'), { filed: 1 }, 'data');
      const back = t.noError(await db.from('refused_captures').select('row_id,status,error,org_id').eq('row_id', rowId), 'read back');
      t.equal(back, [{ row_id: rowId, status: 409, error: 'conformance', org_id: t.account('tally_clerk', 'KESTREL', 'NPIT').org_id }], 'the filed row');
    },
  },
  {
    name: 'the audit\'s findings answer a list of rows, and a caller without audit.read is refused',
    doc: 'rpc of a function returning jsonb answers its value as data (here a list of finding objects); a raised 42501 answers 403 signed in, 401 signed out',
    async run(t) {
      const manager = await t.signedIn('mine_manager', 'KESTREL');
      const today = new Date().toISOString().slice(0, 10);
      const weekAgo = new Date(Date.now() - 7 * 86400000).toISOString().slice(0, 10);
      const rows = t.noError(await manager.rpc('audit_findings', { p_from: weekAgo, p_to: today }), 'audit_findings');
      t.ok(Array.isArray(rows) && rows.length > 0, 'a list of findings', rows);
      const columns = ['key', 'tab', 'code', 'severity', 'site_id', 'shift_id', 'day', 'shift_type', 'at', 'data', 'note', 'noted_by', 'noted_at'];
      for (const row of rows) t.equal(Object.keys(row).sort(), [...columns].sort(), `the columns of ${row.key}`);
      t.ok(rows.every((r) => ['figures', 'process', 'books'].includes(r.tab) && ['serious', 'minor'].includes(r.severity)),
        'tabs and severities', rows.map((r) => [r.tab, r.severity]));
      const clerk = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
      t.failed(await clerk.rpc('audit_findings', { p_from: weekAgo, p_to: today }), 403,
        { code: '42501', message: 'Not allowed: this needs audit.read across the organisation.' }, 'the clerk');
      t.failed(await t.client().rpc('audit_findings', { p_from: weekAgo, p_to: today }), 401, { code: '42501' }, 'signed out');
    },
  },
  {
    name: 'a refused capture is previewed, restored once, and a refused grant is not restored',
    doc: 'rpc with a list argument (p_ids: text[]) takes a JSON array; the answers are the functions\' jsonb values: a list of preview items, and {restored, failed, errors}',
    async run(t) {
      const clerk = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
      const manager = await t.signedIn('mine_manager', 'KESTREL');
      const me = t.account('tally_clerk', 'KESTREL', 'NPIT');
      const [running] = t.noError(await manager.from('shifts').select('id,starts_at').eq('site_id', northPit).eq('status', 'in_progress'), 'the running shift');
      const [unit] = t.noError(await manager.from('machines').select('id').eq('site_id', northPit).eq('class', 'excavator').limit(1), 'a loading unit');
      const comment = { id: randomUUID(), org_id: kestrel, site_id: northPit, shift_id: running.id, excavator_id: unit.id,
        hour_slot: running.starts_at, comment: `Conformance ${randomUUID().slice(0, 8)}`, captured_by: me.id, captured_at: running.starts_at };
      const grant = { id: randomUUID(), org_id: kestrel, user_id: me.id, role_code: 'super_admin', site_id: null };
      t.equal(t.noError(await clerk.rpc('file_refused_captures', { p_rows: [
        { site_id: northPit, shift_id: running.id, table_name: 'hour_comments', row_id: comment.id, method: 'POST', status: 503, error: 'conformance', payload: comment },
        { site_id: northPit, shift_id: running.id, table_name: 'user_roles', row_id: grant.id, method: 'POST', status: 403, error: 'conformance', payload: grant },
      ] }), 'file_refused_captures'), { filed: 2 }, 'filed');
      const filed = t.noError(await manager.from('refused_captures').select('id,table_name').in('row_id', [comment.id, grant.id]), 'the filed rows');
      const idOf = (table) => filed.find((r) => r.table_name === table).id;

      const items = t.noError(await manager.rpc('refused_capture_preview', { p_ids: [idOf('hour_comments'), randomUUID()] }), 'refused_capture_preview');
      t.equal(items.length, 1, 'one item; an unknown id is left out');
      t.equal(Object.keys(items[0]).sort(), ['adds', 'change', 'child', 'diff', 'fields', 'hour', 'id', 'material', 'now', 'parent', 'restore_error', 'restored', 'table'],
        'the item\'s keys');
      t.equal([items[0].id, items[0].table, items[0].change, items[0].restored], [idOf('hour_comments'), 'hour_comments', 'new', false], 'the item');

      const first = t.noError(await manager.rpc('restore_refused_captures', { p_ids: [idOf('hour_comments'), idOf('user_roles')] }), 'restore');
      t.equal(first, { restored: 1, failed: 1, errors: ['Only captures are restored; a refused user roles row is not.'] }, 'the first restore');
      t.equal(t.noError(await manager.from('hour_comments').select('comment,captured_by').eq('id', comment.id), 'the comment'),
        [{ comment: comment.comment, captured_by: me.id }], 'the comment is back under its capturer');
      t.equal(t.noError(await manager.from('user_roles').select('id').eq('id', grant.id), 'the grant'), [], 'no grant');
      t.equal(t.noError(await manager.rpc('restore_refused_captures', { p_ids: [idOf('hour_comments')] }), 'restore again'),
        { restored: 0, failed: 0, errors: [] }, 'a second restore changes nothing');
    },
  },
];
