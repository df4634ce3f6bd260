// Remote procedures through the SDK's rpc() (postgrest-js), with the answers
// that the SDK's and PostgREST's documentation give: arguments matched by
// name, results by the procedure's return type, raised errors with their
// SQLSTATE and the HTTP status of PostgREST's table.
import { randomUUID } from 'node:crypto';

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
];
