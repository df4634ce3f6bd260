// The realtime feed over protocol version 2.0.0, which the pinned SDK cannot
// ask for (it speaks 1.0.0 only): a plain WebSocket (the ws package) sends and
// reads the Phoenix channel frames of that version, each a JSON array
// [join_ref, ref, topic, event, payload]. The rows are written through the
// SDK's query builder. A version the server does not speak is refused.
import { kestrel, operatorRow as operator, poll } from '../support.mjs';

const waitMs = 5000;

// A socket on the feed that asks for `vsn` (none: the URL names no version),
// keeping every frame it reads.
async function open(t, vsn) {
  const url = `${t.info.realtime_url}?apikey=${encodeURIComponent(t.key)}${vsn ? `&vsn=${vsn}` : ''}`;
  const ws = new t.sdk.WebSocket(url);
  const link = { ws, frames: [], texts: [], closed: null };
  ws.on('message', (data, isBinary) => {
    const text = isBinary ? null : data.toString('utf8');
    link.texts.push(text);
    try { link.frames.push(JSON.parse(text)); } catch { link.frames.push(undefined); }
  });
  ws.on('close', (code) => { link.closed = code; });
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  link.send = (frame) => ws.send(JSON.stringify(frame));
  // The first frame from `from` on that `pred` accepts, within the wait.
  link.next = async (what, pred, from = 0) => {
    let i = -1;
    const found = () => (i = link.frames.findIndex((f, k) => k >= from && f !== undefined && pred(f))) >= 0;
    if (!(await poll(found, waitMs))) throw new Error(`${what}: no such frame within ${waitMs / 1000} s; frames: ${JSON.stringify(link.frames)}`);
    return link.frames[i];
  };
  link.close = () => ws.close();
  // Joins `topic` as `ref` with the token and bindings; answers the reply.
  link.join = (ref, topic, token, changes) => {
    link.send([ref, ref, topic, 'phx_join', joinPayload(token, changes)]);
    return link.next(`the reply to joining ${topic}`, isFrame(topic, 'phx_reply', ref));
  };
  return link;
}

// Runs `body` with a socket asking for `vsn` and closes it after.
async function withLink(t, vsn, body) {
  const link = await open(t, vsn);
  try {
    return await body(link);
  } finally {
    link.close();
  }
}

// An array frame of protocol 2.0.0 for `topic` and `event`.
const isFrame = (topic, event, ref) => (f) => Array.isArray(f) && f[2] === topic && f[3] === event && (ref === undefined || f[1] === ref);

function joinPayload(token, changes) {
  return { config: { broadcast: { ack: false, self: false }, presence: { key: '' }, postgres_changes: changes, private: false },
    access_token: token };
}

export default [
  {
    name: 'vsn 2.0.0: a heartbeat is answered with an array phx_reply',
    doc: 'in 2.0.0 every frame is the array [join_ref, ref, topic, event, payload]; [null, ref, "phoenix", "heartbeat", {}] is answered [null, ref, "phoenix", "phx_reply", {status: "ok", response: {}}]',
    async run(t) {
      await withLink(t, '2.0.0', async (link) => {
        link.send([null, '7', 'phoenix', 'heartbeat', {}]);
        const reply = await link.next('heartbeat reply', isFrame('phoenix', 'phx_reply', '7'));
        t.equal(reply, [null, '7', 'phoenix', 'phx_reply', { status: 'ok', response: {} }], 'the reply');
        t.ok(link.frames.every(Array.isArray), 'every frame is an array', link.texts);
      });
    },
  },
  {
    name: 'vsn 2.0.0: a join is answered with its bindings and a system frame',
    doc: 'phx_join of a channel with config.postgres_changes is answered [join_ref, ref, topic, "phx_reply", {status: "ok", response: {postgres_changes: [{id, event, schema, table, filter}]}}], then the "system" event {extension: "postgres_changes", status: "ok", message: "Subscribed to PostgreSQL"}',
    async run(t) {
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
      await withLink(t, '2.0.0', async (link) => {
        const topic = 'realtime:conformance-v2-join';
        const filter = `org_id=eq.${kestrel}`;
        const reply = await link.join('1', topic, db.session.access_token, [{ event: 'INSERT', schema: 'public', table: 'operators', filter }]);
        t.equal([reply[0], reply[4].status], ['1', 'ok'], 'join_ref and status');
        const [binding] = reply[4].response.postgres_changes;
        t.ok(binding && Number.isInteger(binding.id), 'the binding has a numeric id', reply[4].response);
        t.equal({ ...binding, id: 0 }, { id: 0, event: 'INSERT', schema: 'public', table: 'operators', filter }, 'the binding as sent');
        const system = await link.next('system frame', isFrame(topic, 'system'));
        t.equal([system[0], system[4].extension, system[4].status, system[4].message], ['1', 'postgres_changes', 'ok', 'Subscribed to PostgreSQL'], 'system frame');
        link.send(['1', '2', topic, 'phx_leave', {}]);
        t.equal(await link.next('leave reply', isFrame(topic, 'phx_reply', '2')), ['1', '2', topic, 'phx_reply', { status: 'ok', response: {} }], 'leave reply');
        const closed = await link.next('phx_close', isFrame(topic, 'phx_close'));
        t.equal([closed[0], closed[4]], ['1', {}], 'phx_close');
      });
    },
  },
  {
    name: 'vsn 2.0.0: an insert, an update and a delete arrive as array postgres_changes frames',
    doc: 'each change is [null, null, topic, "postgres_changes", {ids: [binding ids], data: {schema, table, type, commit_timestamp, columns: [{name, type}], errors: null, record, old_record}}]: an INSERT carries record, an UPDATE record and old_record (its primary key), a DELETE old_record (its primary key); column types take their short names',
    async run(t) {
      const db = await t.signedIn('tally_clerk', 'KESTREL', 'NPIT');
      await withLink(t, '2.0.0', async (link) => {
        const topic = 'realtime:conformance-v2-rows';
        const row = operator();
        const reply = await link.join('3', topic, db.session.access_token, [{ event: '*', schema: 'public', table: 'operators', filter: `id=eq.${row.id}` }]);
        t.equal(reply[4].status, 'ok', 'join status');
        const id = reply[4].response.postgres_changes[0].id;
        t.noError(await db.from('operators').insert(row), 'insert');
        t.noError(await db.from('operators').update({ notes: 'night crew' }).eq('id', row.id), 'update');
        t.noError(await db.from('operators').delete().eq('id', row.id), 'delete');
        const changes = [];
        for (const type of ['INSERT', 'UPDATE', 'DELETE']) {
          const f = await link.next(`the ${type}`, (x) => isFrame(topic, 'postgres_changes')(x) && x[4].data.type === type);
          changes.push(f);
        }
        for (const f of changes) {
          t.equal([f[0], f[1], f[4].ids], [null, null, [id]], `${f[4].data.type}: refs and ids`);
          const d = f[4].data;
          t.equal([d.schema, d.table, d.errors], ['public', 'operators', null], `${d.type}: schema, table, errors`);
          t.ok(typeof d.commit_timestamp === 'string' && !Number.isNaN(Date.parse(d.commit_timestamp)), `${d.type}: commit_timestamp`, d.commit_timestamp);
          const types = Object.fromEntries(d.columns.map((c) => [c.name, c.type]));
          t.equal([types.id, types.name, types.created_at], ['uuid', 'text', 'timestamptz'], `${d.type}: column types`);
        }
        const [ins, upd, del] = changes.map((f) => f[4].data);
        t.equal([ins.record.id, ins.record.name, ins.record.notes, 'old_record' in ins && ins.old_record !== null], [row.id, row.name, null, false], 'INSERT record');
        t.equal([upd.record.id, upd.record.notes, upd.old_record], [row.id, 'night crew', { id: row.id }], 'UPDATE record and old_record');
        t.equal(['record' in del && del.record !== null, del.old_record], [false, { id: row.id }], 'DELETE old_record');
      });
    },
  },
  {
    name: 'vsn 2.0.0: a join without a user\'s access token is refused',
    doc: 'phx_join without a signed-in user\'s token (none, or only the public key) is answered [join_ref, ref, topic, "phx_reply", {status: "error", response: {reason}}] and sends no changes',
    async run(t) {
      await withLink(t, '2.0.0', async (link) => {
        for (const [ref, token] of [['1', undefined], ['2', t.key]]) {
          const topic = `realtime:conformance-v2-refused-${ref}`;
          const reply = await link.join(ref, topic, token, [{ event: '*', schema: 'public', table: 'operators' }]);
          t.equal(reply[4].status, 'error', `join ${ref} status`);
          t.ok(typeof reply[4].response.reason === 'string' && reply[4].response.reason.length > 0, `join ${ref} reason`, reply[4]);
        }
      });
    },
  },
  {
    name: 'vsn 1.0.0 and a URL without vsn get object frames',
    doc: 'in 1.0.0 (Phoenix\'s default when the URL names no version) a frame is the object {topic, event, payload, ref}: the heartbeat reply is {topic: "phoenix", event: "phx_reply", payload: {status: "ok", response: {}}, ref}',
    async run(t) {
      for (const vsn of ['1.0.0', undefined]) {
        await withLink(t, vsn, async (link) => {
          link.send({ topic: 'phoenix', event: 'heartbeat', payload: {}, ref: '5' });
          const reply = await link.next(`heartbeat reply (${vsn || 'no vsn'})`, (f) => !Array.isArray(f) && f.ref === '5');
          t.equal(reply, { topic: 'phoenix', event: 'phx_reply', payload: { status: 'ok', response: {} }, ref: '5' }, `reply (${vsn || 'no vsn'})`);
        });
      }
    },
  },
  {
    name: 'a protocol version the server does not speak gets one phx_error frame and the socket closes',
    doc: 'a client asking for a vsn the server does not offer must not be sent frames it cannot read: it gets one "phx_error" frame in the 1.0.0 framing, with a reason, and the socket closes',
    async run(t) {
      const link = await open(t, '3.0.0');
      await poll(() => link.closed !== null, waitMs);
      t.ok(link.closed !== null, 'the socket closed');
      t.equal(link.frames.length, 1, 'frames before the close');
      const [f] = link.frames;
      t.equal([f.topic, f.event, f.ref], ['phoenix', 'phx_error', null], 'the error frame');
      t.ok(typeof f.payload.reason === 'string' && f.payload.reason.includes('3.0.0'), 'its reason names the version', f.payload);
    },
  },
];
