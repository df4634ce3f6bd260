// The realtime feed through the SDK's realtime client (realtime-js), with the
// answers its documentation gives.
export default [
  {
    name: 'a postgres_changes channel subscribes',
    doc: 'channel(name).on("postgres_changes", {event, schema, table}, cb).subscribe(cb) calls cb with "SUBSCRIBED" once the server has joined the channel',
    async run(t) {
      const db = await t.signedIn('tally_clerk');
      db.realtime.setAuth(db.session.access_token);
      const status = await new Promise((resolve) => {
        db.channel('conformance-join')
          .on('postgres_changes', { event: 'INSERT', schema: 'public', table: 'operators' }, () => {})
          .subscribe((s, err) => resolve(err ? `${s}: ${err.message}` : s));
      });
      await db.removeAllChannels();
      t.equal(status, 'SUBSCRIBED', 'subscribe status');
    },
  },
];
