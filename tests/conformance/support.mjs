// What every area's checks get: the official client SDK (from the build's
// install of the pinned lockfile), the private backend's info, and small
// helpers that compare an answer with the documented one.
import { randomUUID } from 'node:crypto';
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import path from 'node:path';

export class Mismatch extends Error {}

// The demo mine's Kestrel Coal and its North Pit.
export const kestrel = 'a0000000-0000-4000-8000-000000000001';
export const northPit = 'c0000000-0000-4000-8000-000000000001';

// A fresh operator row of North Pit, unique to the check that makes it.
export function operatorRow(fields = {}) {
  return { id: randomUUID(), org_id: kestrel, site_id: northPit, name: `Conformance ${randomUUID().slice(0, 8)}`, ...fields };
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Looks at `condition` every 20 ms until it holds (true) or `waitMs` have
// passed (false).
export async function poll(condition, waitMs) {
  const end = Date.now() + waitMs;
  while (!condition()) {
    if (Date.now() > end) return false;
    await sleep(20);
  }
  return true;
}

export function loadSdk(modulesDir) {
  const require = createRequire(path.join(path.resolve(modulesDir), 'package.json'));
  return {
    supabase: require('@supabase/supabase-js'),
    WebSocket: require('ws'),
    version: require('@supabase/supabase-js/package.json').version,
  };
}

function show(v) {
  try { return JSON.stringify(v); } catch { return String(v); }
}

// Deep equality over JSON values, key order ignored.
export function same(a, b) {
  if (a === b) return true;
  if (typeof a !== typeof b || a === null || b === null || typeof a !== 'object') return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a), kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  return ka.every((k) => Object.prototype.hasOwnProperty.call(b, k) && same(a[k], b[k]));
}

export class Context {
  constructor(sdk, infoPath) {
    this.sdk = sdk;
    this.info = JSON.parse(readFileSync(infoPath, 'utf8'));
    this.url = this.info.url;
    this.key = this.info.public_key;
  }

  // A client as a program would make one, with no session kept on disk.
  client(options = {}) {
    return this.sdk.supabase.createClient(this.url, this.key, {
      ...options,
      auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false, ...(options.auth || {}) },
      realtime: { transport: this.sdk.WebSocket, ...(options.realtime || {}) },
    });
  }

  // The first active demo account holding `role` in `org` (at `site` when given).
  account(role, org = 'KESTREL', site = undefined) {
    const a = this.info.accounts.find((x) => x.org === org && x.roles.split(',').includes(role) &&
      (site === undefined || x.site === site) && x.status === 'active' && !x.banned && !x.must_change_password);
    if (!a) throw new Error(`No demo account holds ${role} in ${org}${site ? ` at ${site}` : ''}.`);
    return a;
  }

  // A client signed in as the demo account of `role`: signedIn(role, org,
  // options) or signedIn(role, org, site, options).
  async signedIn(role, org = 'KESTREL', site = undefined, options = {}) {
    if (typeof site === 'object') [site, options] = [undefined, site];
    const c = this.client(options);
    const { data, error } = await c.auth.signInWithPassword({
      email: this.account(role, org, site).email, password: this.info.demo_password });
    if (error) throw new Error(`Signing in as ${role} failed: ${error.message}`);
    c.session = data.session;
    return c;
  }

  // A plain HTTP call with the public key, for what the SDK does not expose.
  async raw(method, pathAndQuery, { token, headers = {}, body } = {}) {
    const h = { apikey: this.key, ...headers };
    if (token) h.Authorization = `Bearer ${token}`;
    if (body !== undefined && typeof body !== 'string') { h['Content-Type'] = 'application/json'; body = JSON.stringify(body); }
    const res = await fetch(this.url + pathAndQuery, { method, headers: h, body });
    const text = await res.text();
    let json = null;
    try { json = text ? JSON.parse(text) : null; } catch { json = null; }
    return { status: res.status, headers: res.headers, text, json };
  }

  // The backend's admin switches (loopback and admin token only).
  async admin(method, pathAndQuery, body) {
    const res = await fetch(this.info.admin_url + pathAndQuery, {
      method, headers: { 'x-admin-token': this.info.admin_token, 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body) });
    const text = await res.text();
    return { status: res.status, json: text ? JSON.parse(text) : null };
  }

  equal(actual, expected, what) {
    if (!same(actual, expected)) throw new Mismatch(`${what}: expected ${show(expected)}, got ${show(actual)}`);
  }

  ok(condition, what, got) {
    if (!condition) throw new Mismatch(got === undefined ? what : `${what} (got ${show(got)})`);
  }

  // An SDK answer without an error; returns its data.
  noError(result, what) {
    if (result.error) throw new Mismatch(`${what}: expected no error, got ${result.status} ${show(result.error)}`);
    return result.data;
  }

  // An SDK answer that failed with the documented HTTP status and error fields.
  failed(result, status, fields, what) {
    if (!result.error) throw new Mismatch(`${what}: expected an error, got ${result.status} ${show(result.data)}`);
    if (status !== undefined && result.status !== status)
      throw new Mismatch(`${what}: expected status ${status}, got ${result.status} ${show(result.error)}`);
    for (const [k, v] of Object.entries(fields || {})) {
      const got = result.error[k];
      const good = v instanceof RegExp ? typeof got === 'string' && v.test(got) : same(got, v);
      if (!good) throw new Mismatch(`${what}: expected error.${k} ${v instanceof RegExp ? v : show(v)}, got ${show(got)}`);
    }
    return result.error;
  }
}
