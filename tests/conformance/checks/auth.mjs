// The sign-in service through the SDK's auth client (auth-js), with the
// answers its documentation and the hosted service's error-code list give.
// Checks that end sessions, rotate tokens or change a password each use an
// account no other check of this area signs in with.
import { randomUUID } from 'node:crypto';
import { sleep } from '../support.mjs';

const apiVersion = '2024-01-01';

// The claims of an access token (not verified: the server's answers say
// whether it holds).
function claimsOf(token) {
  return JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString('utf8'));
}

async function signIn(t, role) {
  const c = t.client();
  const data = t.noError(await c.auth.signInWithPassword({ email: t.account(role).email, password: t.info.demo_password }),
    `signInWithPassword as ${role}`);
  return { c, session: data.session };
}

// Runs `body` with the admin settings `knobs` and puts the old values back.
async function withSettings(t, knobs, body) {
  const before = (await t.admin('POST', '/settings', {})).json;
  const r = await t.admin('POST', '/settings', knobs);
  t.equal(r.status, 200, 'admin settings');
  try {
    return await body();
  } finally {
    const back = {};
    for (const k of Object.keys(knobs)) back[k] = before[k];
    await t.admin('POST', '/settings', back);
  }
}

async function recoveryCode(t, email) {
  const r = await t.admin('GET', `/recovery-code?email=${encodeURIComponent(email)}`);
  t.equal(r.status, 200, `a recovery code for ${email}`);
  return r.json.code;
}

export default [
  {
    name: 'signInWithPassword answers a session and the user',
    doc: 'signInWithPassword({email, password}) answers {data: {user, session}, error: null}; the session holds access_token, refresh_token, expires_in, expires_at and token_type "bearer"',
    async run(t) {
      const c = t.client();
      const email = t.account('tally_clerk').email;
      const r = await c.auth.signInWithPassword({ email, password: t.info.demo_password });
      const data = t.noError(r, 'signInWithPassword');
      t.equal(data.user.email, email, 'user.email');
      t.ok(data.session && data.session.access_token && data.session.refresh_token, 'session tokens', data.session);
      t.equal(data.session.token_type, 'bearer', 'token_type');
      t.ok(data.session.expires_in > 0, 'expires_in', data.session.expires_in);
      t.ok(Math.abs(data.session.expires_at - (Date.now() / 1000 + data.session.expires_in)) < 30, 'expires_at', data.session.expires_at);
      t.equal(data.session.user.id, data.user.id, 'session.user');
      const got = t.noError(await c.auth.getSession(), 'getSession');
      t.equal(got.session && got.session.access_token, data.session.access_token, 'the client keeps the session');
    },
  },
  {
    name: 'the access token carries the user, the session and the organisation in app_metadata',
    doc: 'the access token is a JWT with sub = user id, role "authenticated", aud "authenticated", aal "aal1", session_id, email, app_metadata {provider: "email", providers: ["email"], ...} (server-written) and user_metadata (user-written)',
    async run(t) {
      const a = t.account('tally_clerk');
      const { session } = await signIn(t, 'tally_clerk');
      const claims = claimsOf(session.access_token);
      t.equal([claims.sub, claims.role, claims.aud, claims.aal, claims.email], [a.id, 'authenticated', 'authenticated', 'aal1', a.email], 'claims');
      t.ok(typeof claims.session_id === 'string' && claims.session_id.length === 36, 'session_id', claims.session_id);
      t.equal(claims.exp - claims.iat, session.expires_in, 'exp - iat');
      t.equal([claims.app_metadata.provider, claims.app_metadata.providers], ['email', ['email']], 'app_metadata provider');
      t.equal(claims.app_metadata.org_id, a.org_id, 'app_metadata.org_id');
      t.equal(session.user.app_metadata.org_id, a.org_id, 'user.app_metadata.org_id');
      t.ok(!('org_id' in (claims.user_metadata || {})), 'no organisation in user_metadata', claims.user_metadata);
    },
  },
  {
    name: 'a wrong password and an unknown address both answer 400 invalid_credentials',
    doc: 'signInWithPassword with a wrong password or an address without an account answers an AuthApiError, status 400, code "invalid_credentials", "Invalid login credentials", and no session',
    async run(t) {
      const c = t.client();
      for (const [what, email] of [['wrong password', t.account('tally_clerk').email], ['unknown address', `nobody-${randomUUID()}@kestrel.test`]]) {
        const r = await c.auth.signInWithPassword({ email, password: 'Wrong-pass1' });
        t.failed(r, undefined, { name: 'AuthApiError', status: 400, code: 'invalid_credentials', message: 'Invalid login credentials' }, what);
        t.equal([r.data.user, r.data.session], [null, null], `${what}: data`);
      }
      t.equal(t.noError(await c.auth.getSession(), 'getSession').session, null, 'no session kept');
    },
  },
  {
    name: 'a banned account answers 400 user_banned',
    doc: 'signInWithPassword of a banned user answers an AuthApiError, status 400, code "user_banned", "User is banned"',
    async run(t) {
      const banned = t.info.accounts.find((a) => a.banned);
      t.ok(banned, 'the demo data has a banned account');
      const r = await t.client().auth.signInWithPassword({ email: banned.email, password: t.info.demo_password });
      t.failed(r, undefined, { status: 400, code: 'user_banned', message: 'User is banned' }, 'signInWithPassword');
    },
  },
  {
    name: 'too many wrong passwords answer 429 over_request_rate_limit',
    doc: 'beyond the sign-in rate limit the service answers status 429, code "over_request_rate_limit", "Request rate limit reached"; the SDK does not retry a 429',
    async run(t) {
      const email = `nobody-${randomUUID()}@kestrel.test`;
      await withSettings(t, { sign_in_attempts: 3 }, async () => {
        const c = t.client();
        for (let i = 0; i < 3; ++i)
          t.failed(await c.auth.signInWithPassword({ email, password: 'Wrong-pass1' }), undefined, { status: 400, code: 'invalid_credentials' }, `try ${i + 1}`);
        t.failed(await c.auth.signInWithPassword({ email, password: 'Wrong-pass1' }), undefined,
          { status: 429, code: 'over_request_rate_limit', message: 'Request rate limit reached' }, 'the try past the limit');
      });
    },
  },
  {
    name: 'errors take the versioned shape when the request names API version 2024-01-01',
    doc: 'without X-Supabase-Api-Version an error body is {code: <HTTP status>, error_code, msg}; with 2024-01-01 it is {code: <error code>, message} and the answer carries X-Supabase-Api-Version; the SDK sends 2024-01-01 and reads error.code from either',
    async run(t) {
      const body = { email: t.account('tally_clerk').email, password: 'Wrong-pass1' };
      const old = await t.raw('POST', '/auth/v1/token?grant_type=password', { body });
      t.equal([old.status, old.json], [400, { code: 400, error_code: 'invalid_credentials', msg: 'Invalid login credentials' }], 'unversioned');
      const named = await t.raw('POST', '/auth/v1/token?grant_type=password', { body, headers: { 'X-Supabase-Api-Version': apiVersion } });
      t.equal([named.status, named.json], [400, { code: 'invalid_credentials', message: 'Invalid login credentials' }], 'versioned');
      t.equal(named.headers.get('x-supabase-api-version'), apiVersion, 'X-Supabase-Api-Version of the answer');
    },
  },
  {
    name: 'getUser answers the signed-in user; a bad token answers 403 bad_jwt',
    doc: 'getUser() and getUser(jwt) answer {data: {user}, error: null}; a token that does not verify answers status 403, code "bad_jwt"; without a session getUser() answers AuthSessionMissingError',
    async run(t) {
      const a = t.account('tally_clerk');
      const { c, session } = await signIn(t, 'tally_clerk');
      const mine = t.noError(await c.auth.getUser(), 'getUser()').user;
      t.equal([mine.id, mine.email, mine.aud, mine.role], [a.id, a.email, 'authenticated', 'authenticated'], 'user');
      t.equal(mine.app_metadata.org_id, a.org_id, 'user.app_metadata.org_id');
      t.equal(t.noError(await t.client().auth.getUser(session.access_token), 'getUser(jwt)').user.id, a.id, 'getUser(jwt)');
      const forged = session.access_token.slice(0, -4) + (session.access_token.endsWith('AAAA') ? 'BBBB' : 'AAAA');
      t.failed(await t.client().auth.getUser(forged), undefined, { name: 'AuthApiError', status: 403, code: 'bad_jwt' }, 'getUser(forged)');
      t.failed(await t.client().auth.getUser(), undefined, { name: 'AuthSessionMissingError' }, 'getUser() without a session');
    },
  },
  {
    name: 'refreshSession answers a new session of the same login',
    doc: 'refreshSession({refresh_token}) answers {data: {session, user}}: a new access token and a new refresh token of the same session_id; the old access token stays valid until it expires',
    async run(t) {
      const { session } = await signIn(t, 'coo');
      const c = t.client();
      const r = t.noError(await c.auth.refreshSession({ refresh_token: session.refresh_token }), 'refreshSession');
      t.ok(r.session && r.session.refresh_token && r.session.refresh_token !== session.refresh_token, 'a new refresh token', r.session);
      t.equal(claimsOf(r.session.access_token).session_id, claimsOf(session.access_token).session_id, 'session_id');
      t.equal(r.user.id, session.user.id, 'user');
      t.noError(await t.client().auth.getUser(session.access_token), 'getUser with the first access token');
      const again = t.noError(await c.auth.refreshSession({ refresh_token: r.session.refresh_token }), 'refresh of the new token');
      t.ok(again.session.refresh_token !== r.session.refresh_token, 'the token rotates again', again.session);
    },
  },
  {
    name: 'a refresh token replaced less than the reuse interval ago answers the current session',
    doc: 'within the refresh token reuse interval (10 s) a just-replaced refresh token answers a session carrying the currently active refresh token, so that concurrent refreshes all succeed',
    async run(t) {
      const { session } = await signIn(t, 'ceo');
      const first = t.noError(await t.client().auth.refreshSession({ refresh_token: session.refresh_token }), 'first refresh');
      const reuse = t.noError(await t.client().auth.refreshSession({ refresh_token: session.refresh_token }), 'the replaced token again');
      t.equal(reuse.session.refresh_token, first.session.refresh_token, 'the refresh token of the reuse');
      t.equal(claimsOf(reuse.session.access_token).session_id, claimsOf(session.access_token).session_id, 'session_id');
      // Two clients refreshing with one token at once both keep the session.
      const racing = await Promise.all([0, 1].map(() => t.client().auth.refreshSession({ refresh_token: first.session.refresh_token })));
      const tokens = racing.map((x, i) => t.noError(x, `racing refresh ${i + 1}`).session.refresh_token);
      t.equal(tokens[0], tokens[1], 'both racers hold the same refresh token');
      t.noError(await t.client().auth.refreshSession({ refresh_token: tokens[0] }), 'refresh of the racers\' token');
    },
  },
  {
    name: 'a refresh token reused after the reuse interval answers refresh_token_already_used and ends the session',
    doc: 'a revoked refresh token presented after the reuse interval answers status 400, code "refresh_token_already_used", "Invalid Refresh Token: Already Used", and the whole token family is revoked: the session\'s current refresh token is refused too',
    async run(t) {
      await withSettings(t, { refresh_reuse_interval: 1 }, async () => {
        const { session } = await signIn(t, 'management');
        const next = t.noError(await t.client().auth.refreshSession({ refresh_token: session.refresh_token }), 'refresh');
        await sleep(2100);
        t.failed(await t.client().auth.refreshSession({ refresh_token: session.refresh_token }), undefined,
          { name: 'AuthApiError', status: 400, code: 'refresh_token_already_used', message: 'Invalid Refresh Token: Already Used' },
          'the replaced token after the interval');
        const after = await t.client().auth.refreshSession({ refresh_token: next.session.refresh_token });
        t.failed(after, undefined, { status: 400 }, 'the current token of the revoked family');
        t.ok(['refresh_token_already_used', 'refresh_token_not_found'].includes(after.error.code), 'its code', after.error.code);
      });
    },
  },
  {
    name: 'an unknown refresh token answers 400 refresh_token_not_found',
    doc: 'refreshSession with a token the service never issued answers an AuthApiError, status 400, code "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found"',
    async run(t) {
      t.failed(await t.client().auth.refreshSession({ refresh_token: 'qrdnosuchtoken' }), undefined,
        { name: 'AuthApiError', status: 400, code: 'refresh_token_not_found', message: 'Invalid Refresh Token: Refresh Token Not Found' },
        'refreshSession');
    },
  },
  {
    name: 'signOut ends the session: its access token gets session_not_found and its refresh token refresh_token_not_found',
    doc: 'signOut() (scope "global") answers {error: null} and removes the local session; afterwards GET /user (and POST /logout) with an access token of any login of the user answers 403 "session_not_found" (the SDK\'s getUser answers AuthSessionMissingError) and refreshSession with its refresh token answers 400 "refresh_token_not_found"',
    async run(t) {
      const { c, session } = await signIn(t, 'production_manager');
      const other = await signIn(t, 'production_manager');
      t.equal(await c.auth.signOut(), { error: null }, 'signOut()');
      t.equal(t.noError(await c.auth.getSession(), 'getSession').session, null, 'the local session');
      for (const [what, s] of [['this login', session], ['another login of the user', other.session]]) {
        const raw = await t.raw('GET', '/auth/v1/user', { token: s.access_token, headers: { 'X-Supabase-Api-Version': apiVersion } });
        t.equal([raw.status, raw.json && raw.json.code], [403, 'session_not_found'], `${what}: GET /user`);
        t.failed(await t.client().auth.getUser(s.access_token), undefined, { name: 'AuthSessionMissingError' }, `${what}: getUser(jwt)`);
        t.failed(await t.client().auth.refreshSession({ refresh_token: s.refresh_token }), undefined,
          { name: 'AuthApiError', status: 400, code: 'refresh_token_not_found' }, `${what}: refreshSession`);
      }
      const again = await t.raw('POST', '/auth/v1/logout?scope=global', { token: other.session.access_token, headers: { 'X-Supabase-Api-Version': apiVersion } });
      t.equal([again.status, again.json && again.json.code], [403, 'session_not_found'], 'POST /logout of a session that already ended');
    },
  },
  {
    name: 'signOut with scope local ends only this login, scope others every other',
    doc: 'signOut({scope: "local"}) ends the current session only; signOut({scope: "others"}) ends every other session of the user and keeps the current one',
    async run(t) {
      const a = await signIn(t, 'site_supervisor');
      const b = await signIn(t, 'site_supervisor');
      const c = await signIn(t, 'site_supervisor');
      t.equal(await a.c.auth.signOut({ scope: 'local' }), { error: null }, 'signOut local');
      t.failed(await t.client().auth.refreshSession({ refresh_token: a.session.refresh_token }), undefined,
        { code: 'refresh_token_not_found' }, 'the local login after it signed out');
      t.noError(await t.client().auth.getUser(b.session.access_token), 'another login after a local sign-out');
      t.equal(await b.c.auth.signOut({ scope: 'others' }), { error: null }, 'signOut others');
      t.noError(await b.c.auth.getUser(), 'the login that signed the others out');
      t.ok(t.noError(await b.c.auth.getSession(), 'getSession').session, 'it keeps its local session');
      t.failed(await t.client().auth.getUser(c.session.access_token), undefined, { name: 'AuthSessionMissingError' }, 'an other login');
    },
  },
  {
    name: 'a recovery code signs the user in for a password change',
    doc: 'resetPasswordForEmail(email) answers {data: {}, error: null}; verifyOtp({email, token, type: "recovery"}) answers a session and emits PASSWORD_RECOVERY; updateUser({password}) then sets the new password; a spent code answers 403 "otp_expired"',
    async run(t) {
      const email = t.account('engineering').email;
      const c = t.client();
      t.equal(await c.auth.resetPasswordForEmail(email), { data: {}, error: null }, 'resetPasswordForEmail');
      const code = await recoveryCode(t, email);
      t.ok(new RegExp(`^[0-9]{${t.info.recovery_code_length}}$`).test(code), `a code of ${t.info.recovery_code_length} digits`, code);
      const events = [];
      c.auth.onAuthStateChange((event) => { events.push(event); });
      const wrong = code.slice(0, -1) + ((Number(code.at(-1)) + 1) % 10);
      t.failed(await c.auth.verifyOtp({ email, token: wrong, type: 'recovery' }),
        undefined, { name: 'AuthApiError', status: 403, code: 'otp_expired', message: 'Token has expired or is invalid' }, 'a wrong code');
      const v = t.noError(await c.auth.verifyOtp({ email, token: code, type: 'recovery' }), 'verifyOtp');
      t.ok(v.session && v.session.access_token && v.session.refresh_token, 'a session', v.session);
      t.equal(v.user.email, email, 'user.email');
      await sleep(50);
      t.ok(events.includes('PASSWORD_RECOVERY'), 'PASSWORD_RECOVERY emitted', events);
      const fresh = `Reset-${randomUUID().slice(0, 8)}A1`;
      t.noError(await c.auth.updateUser({ password: fresh }), 'updateUser({password})');
      t.failed(await t.client().auth.signInWithPassword({ email, password: t.info.demo_password }), undefined,
        { code: 'invalid_credentials' }, 'the old password');
      const back = t.client();
      t.noError(await back.auth.signInWithPassword({ email, password: fresh }), 'the new password');
      t.failed(await t.client().auth.verifyOtp({ email, token: code, type: 'recovery' }), undefined,
        { status: 403, code: 'otp_expired' }, 'the spent code');
      t.noError(await back.auth.updateUser({ password: t.info.demo_password }), 'the demo password put back');
    },
  },
  {
    name: 'a recovery mail for an unknown address answers success; a second one within 60 s answers 429',
    doc: 'resetPasswordForEmail answers {data: {}, error: null} whether or not an account has the address; a second request for one address within 60 s answers status 429, code "over_email_send_rate_limit", "For security purposes, you can only request this after N seconds."',
    async run(t) {
      const c = t.client();
      const nobody = `nobody-${randomUUID()}@kestrel.test`;
      t.equal(await c.auth.resetPasswordForEmail(nobody), { data: {}, error: null }, 'an unknown address');
      const e = t.failed(await c.auth.resetPasswordForEmail(nobody), undefined,
        { name: 'AuthApiError', status: 429, code: 'over_email_send_rate_limit' }, 'the same address again');
      const wait = /^For security purposes, you can only request this after ([0-9]+) seconds\.$/.exec(e.message);
      t.ok(wait && +wait[1] >= 1 && +wait[1] <= 60, 'the message names the seconds to wait', e.message);
    },
  },
  {
    name: 'updateUser({data}) merges into user_metadata and never reaches app_metadata',
    doc: 'updateUser({data}) merges the keys into user_metadata (a null removes its key) and answers {data: {user}}; app_metadata is the server\'s and keeps the organisation; a refreshed token carries both',
    async run(t) {
      const a = t.account('org_admin');
      const { c } = await signIn(t, 'org_admin');
      const one = t.noError(await c.auth.updateUser({ data: { shift_pref: 'day', theme: 'dark' } }), 'first update').user;
      t.equal([one.user_metadata.shift_pref, one.user_metadata.theme], ['day', 'dark'], 'user_metadata after the first update');
      const two = t.noError(await c.auth.updateUser({ data: { theme: null, org_id: 'a0000000-0000-4000-8000-000000000002' } }), 'second update').user;
      t.equal([two.user_metadata.shift_pref, 'theme' in two.user_metadata, two.user_metadata.org_id],
        ['day', false, 'a0000000-0000-4000-8000-000000000002'], 'user_metadata after the second update');
      t.equal(two.app_metadata.org_id, a.org_id, 'app_metadata.org_id');
      const r = t.noError(await c.auth.refreshSession(), 'refreshSession');
      const claims = claimsOf(r.session.access_token);
      t.equal([claims.app_metadata.org_id, claims.user_metadata.shift_pref], [a.org_id, 'day'], 'claims of the refreshed token');
      t.noError(await c.auth.updateUser({ data: { shift_pref: null, org_id: null } }), 'clean-up');
    },
  },
  {
    name: 'a weak password answers 422 weak_password with its reasons; the same password 422 same_password',
    doc: 'updateUser({password}) with a password that breaks the rules answers AuthWeakPasswordError, status 422, code "weak_password", reasons such as ["length", "characters"]; the current password again answers status 422, code "same_password"',
    async run(t) {
      const { c } = await signIn(t, 'shift_supervisor');
      const cases = [['short', 'Ab1', ['length']], ['one kind', 'abcdefghij', ['characters']], ['both', 'abc', ['length', 'characters']]];
      for (const [what, password, reasons] of cases) {
        const e = t.failed(await c.auth.updateUser({ password }), undefined,
          { name: 'AuthWeakPasswordError', status: 422, code: 'weak_password' }, what);
        t.equal(e.reasons, reasons, `${what}: reasons`);
      }
      t.failed(await c.auth.updateUser({ password: t.info.demo_password }), undefined,
        { name: 'AuthApiError', status: 422, code: 'same_password' }, 'the current password');
      t.noError(await t.client().auth.signInWithPassword({ email: t.account('shift_supervisor').email, password: t.info.demo_password }),
        'the password is unchanged');
    },
  },
];
