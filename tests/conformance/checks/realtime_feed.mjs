// The realtime change feed through the SDK's realtime client, for each
// protocol version the pinned SDK can ask for ("1.0.0", object frames; from
// 2.85 on it also asks for "2.0.0", array frames, its default from 2.100 on).
// Each check follows its own rollover row, written and removed through the
// SDK's query builder.
import { randomUUID } from 'node:crypto';
import { poll, sleep } from '../support.mjs';

const waitMs = 5000;

// A client of the tally clerk whose realtime link asks for `vsn`.
async function clerk(t, vsn) {
  const db = await t.signedIn('tally_clerk', 'KESTREL', { realtime: { vsn } });
  await db.realtime.setAuth(db.session.access_token);
  return db;
}

// A running shift at the clerk's own site and one machine of that site.
async function place(t, db) {
  const site = t.noError(await db.from('sites').select('id').eq('code', t.account('tally_clerk').site), 'the clerk\'s site');
  t.ok(site.length === 1, 'the clerk has a site', site);
  const shifts = t.noError(await db.from('shifts').select('id,org_id,site_id').eq('site_id', site[0].id)
    .in('status', ['open', 'in_progress']).order('starts_at', { ascending: false }).limit(1), 'a running shift');
  t.ok(shifts.length === 1, 'the demo mine has a running shift', shifts);
  const machines = t.noError(await db.from('machines').select('id').eq('site_id', site[0].id).limit(1), 'a machine');
  return { shift: shifts[0], machine: machines[0].id };
}

function rollover(t, at, id) {
  return { id, org_id: at.shift.org_id, site_id: at.shift.site_id, shift_id: at.shift.id, machine_id: at.machine,
    opening_hours: 1200.5, bcm_factor: 2.5, notes: 'conformance', captured_by: t.account('tally_clerk').id,
    captured_at: '2026-09-01T10:00:00.000Z' };
}

// Subscribes a channel with the listeners given; answers the status that
// subscribe's callback reports first, and the changes heard so far.
function subscribe(db, name, listeners) {
  const heard = [];
  let channel = db.channel(name);
  for (const filter of listeners) channel = channel.on('postgres_changes', filter, (p) => heard.push(p));
  const status = new Promise((resolve) => {
    channel.subscribe((s, err) => resolve(err ? `${s}: ${err.message}` : s));
  });
  return { channel, heard, status };
}

async function until(what, condition, t) {
  if (!(await poll(condition, waitMs))) throw new Error(`${what}: nothing within ${waitMs / 1000} s`);
  t.ok(true, what);
}

function checksFor(vsn) {
  return [
    {
      name: `vsn ${vsn}: a postgres_changes channel subscribes and is removed`,
      doc: 'channel().on("postgres_changes", {event, schema, table, filter}, cb).subscribe(cb) calls cb with "SUBSCRIBED"; removeChannel(channel) answers "ok"',
      async run(t) {
        const db = await clerk(t, vsn);
        const s = subscribe(db, `conformance-${vsn}-join`, [
          { event: 'INSERT', schema: 'public', table: 'rollovers', filter: `org_id=eq.${t.account('tally_clerk').org_id}` }]);
        t.equal(await s.status, 'SUBSCRIBED', 'subscribe status');
        t.equal(await db.removeChannel(s.channel), 'ok', 'removeChannel');
      },
    },
    {
      name: `vsn ${vsn}: an insert, an update and a delete reach the listener with their rows`,
      doc: 'the callback gets {schema, table, commit_timestamp, eventType, new, old, errors}: an INSERT with new = the row and old = {}, an UPDATE with new = the row and old = its primary key, a DELETE with new = {} and old = its primary key (a table under row-level security)',
      async run(t) {
        const db = await clerk(t, vsn);
        const at = await place(t, db);
        const id = randomUUID();
        const s = subscribe(db, `conformance-${vsn}-rows`, [
          { event: '*', schema: 'public', table: 'rollovers', filter: `id=eq.${id}` }]);
        t.equal(await s.status, 'SUBSCRIBED', 'subscribe status');
        t.noError(await db.from('rollovers').insert(rollover(t, at, id)), 'insert');
        t.noError(await db.from('rollovers').update({ closing_hours: 1210 }).eq('id', id), 'update');
        t.noError(await db.from('rollovers').delete().eq('id', id), 'delete');
        await until('three changes', () => s.heard.length >= 3, t);
        t.equal(s.heard.map((p) => p.eventType), ['INSERT', 'UPDATE', 'DELETE'], 'the events in order');
        const [ins, upd, del] = s.heard;
        for (const p of s.heard) {
          t.equal([p.schema, p.table], ['public', 'rollovers'], 'schema and table');
          t.ok(typeof p.commit_timestamp === 'string' && !Number.isNaN(Date.parse(p.commit_timestamp)), 'commit_timestamp', p.commit_timestamp);
        }
        t.equal([ins.new.id, ins.new.notes, ins.new.opening_hours, ins.new.closing_hours], [id, 'conformance', 1200.5, null], 'INSERT new');
        t.equal(ins.old, {}, 'INSERT old');
        t.equal([upd.new.id, upd.new.closing_hours], [id, 1210], 'UPDATE new');
        t.equal(upd.old, { id }, 'UPDATE old');
        t.equal(del.new, {}, 'DELETE new');
        t.equal(del.old, { id }, 'DELETE old');
        await db.removeAllChannels();
      },
    },
    {
      name: `vsn ${vsn}: a listener hears only its event and the rows its filter matches`,
      doc: 'on("postgres_changes", {event: "INSERT", filter: "id=eq.X"}) is called for inserts of the rows whose id is X, and for nothing else',
      async run(t) {
        const db = await clerk(t, vsn);
        const at = await place(t, db);
        const mine = randomUUID(), other = randomUUID();
        const s = subscribe(db, `conformance-${vsn}-filter`, [
          { event: 'INSERT', schema: 'public', table: 'rollovers', filter: `id=eq.${mine}` }]);
        t.equal(await s.status, 'SUBSCRIBED', 'subscribe status');
        t.noError(await db.from('rollovers').insert(rollover(t, at, other)), 'insert of another row');
        t.noError(await db.from('rollovers').insert(rollover(t, at, mine)), 'insert');
        t.noError(await db.from('rollovers').delete().in('id', [mine, other]), 'delete');
        await until('the insert', () => s.heard.length >= 1, t);
        await sleep(500);
        t.equal(s.heard.map((p) => [p.eventType, p.new.id]), [['INSERT', mine]], 'what the listener heard');
        await db.removeAllChannels();
      },
    },
    {
      name: `vsn ${vsn}: another organisation's listener hears nothing of the rows`,
      doc: 'postgres_changes honours row-level security: a subscriber is sent only the rows its token may select',
      async run(t) {
        const db = await clerk(t, vsn);
        const theirs = await t.signedIn('tally_clerk', 'BASALT', { realtime: { vsn } });
        await theirs.realtime.setAuth(theirs.session.access_token);
        const at = await place(t, db);
        const id = randomUUID();
        const ours = subscribe(db, `conformance-${vsn}-ours`, [{ event: '*', schema: 'public', table: 'rollovers', filter: `id=eq.${id}` }]);
        const other = subscribe(theirs, `conformance-${vsn}-theirs`, [{ event: '*', schema: 'public', table: 'rollovers' }]);
        t.equal([await ours.status, await other.status], ['SUBSCRIBED', 'SUBSCRIBED'], 'subscribe status');
        t.noError(await db.from('rollovers').insert(rollover(t, at, id)), 'insert');
        t.noError(await db.from('rollovers').delete().eq('id', id), 'delete');
        await until('our two changes', () => ours.heard.length >= 2, t);
        await sleep(500);
        t.equal(other.heard.filter((p) => (p.new.id || p.old.id) === id).length, 0, 'changes the other organisation heard');
        await db.removeAllChannels();
        await theirs.removeAllChannels();
      },
    },
  ];
}

export default checksFor('1.0.0');
