// The sign-in service through the SDK's auth client (auth-js), with the
// answers its documentation gives.
export default [
  {
    name: 'signInWithPassword answers a session and the user',
    doc: 'signInWithPassword({email, password}) answers {data: {user, session}, error: null}; the session holds access_token, refresh_token, expires_in and token_type "bearer"',
    async run(t) {
      const c = t.client();
      const email = t.account('tally_clerk').email;
      const r = await c.auth.signInWithPassword({ email, password: t.info.demo_password });
      const data = t.noError(r, 'signInWithPassword');
      t.equal(data.user.email, email, 'user.email');
      t.ok(data.session && data.session.access_token && data.session.refresh_token, 'session tokens', data.session);
      t.equal(data.session.token_type, 'bearer', 'token_type');
      t.ok(data.session.expires_in > 0, 'expires_in', data.session.expires_in);
    },
  },
  {
    name: 'a wrong password answers 400 invalid_credentials',
    doc: 'signInWithPassword with a wrong password answers an AuthApiError, status 400, code "invalid_credentials"',
    async run(t) {
      const c = t.client();
      const r = await c.auth.signInWithPassword({ email: t.account('tally_clerk').email, password: 'Wrong-pass1' });
      t.failed(r, undefined, { status: 400, code: 'invalid_credentials' }, 'signInWithPassword');
    },
  },
];
