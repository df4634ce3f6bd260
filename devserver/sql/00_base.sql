-- Extensions, the two request roles and the helpers every policy uses.
create extension if not exists pgcrypto;
create extension if not exists btree_gist;

do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'anon') then
    create role anon nologin;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin;
  end if;
end $$;

create schema if not exists auth;
create schema if not exists qrd;
grant usage on schema auth, qrd, public to anon, authenticated;

-- No procedure is anyone's to run by default (a schema's default privileges
-- only add to the global ones, so this is the global one): the signed-in
-- request role is granted the helpers and remote procedures, and a
-- signed-out one, anon, runs none.
alter default privileges revoke execute on functions from public;
alter default privileges in schema public, qrd grant execute on functions to authenticated;

-- The server's clock. An instant pinned when the database was built (the
-- loading session's setting qrd.demo_now) or later through the admin switch
-- stands for now and today; without one the wall clock does. Stamps the
-- database sets take qrd.now(), so a pinned start writes the same rows twice.
create table qrd.clock (pinned timestamptz);
insert into qrd.clock select nullif(current_setting('qrd.demo_now', true), '')::timestamptz;
grant select on qrd.clock to authenticated;

create or replace function qrd.now() returns timestamptz
language sql stable as $$
  select coalesce((select c.pinned from qrd.clock c limit 1), pg_catalog.now())
$$;

-- Today's date as current_date gives it (the session's time zone).
create or replace function qrd.today() returns date
language sql stable as $$ select qrd.now()::date $$;

-- The name-based identifier (version 5, SHA-1) of a text in the program's
-- own namespace 31adaebb-0f3a-4a0a-a452-9bc88327bab1: the same id the program
-- makes for the same name, such as a shift's diesel sheet for a holder
-- ("<shift id>|tank:<tank id>").
create or replace function qrd.uuid_v5(p_name text) returns uuid
language sql immutable strict parallel safe as $$
  select encode(set_byte(set_byte(h, 6, (get_byte(h, 6) & 15) | 80), 8, (get_byte(h, 8) & 63) | 128), 'hex')::uuid
    from (select substring(public.digest('\x31adaebb0f3a4a0aa4529bc88327bab1'::bytea || convert_to(p_name, 'UTF8'),
                                         'sha1') from 1 for 16) as h) d
$$;

-- The claims of the request's access token, set per transaction by the server.
create or replace function auth.jwt() returns jsonb
language sql stable as $$
  select coalesce(nullif(current_setting('request.jwt.claims', true), ''), '{}')::jsonb
$$;

create or replace function auth.uid() returns uuid
language sql stable as $$
  select nullif(auth.jwt() ->> 'sub', '')::uuid
$$;

-- The caller's organisation: from the token's app metadata, which the
-- sign-in service fills from the account's own record, else from that record
-- itself. Never from a column of public.users, which a user's request reaches.
create or replace function qrd.org_id() returns uuid
language plpgsql stable security definer set search_path = public, pg_temp as $$
begin
  return coalesce(
    nullif(auth.jwt() -> 'app_metadata' ->> 'org_id', '')::uuid,
    (select nullif(a.raw_app_meta_data ->> 'org_id', '')::uuid from auth.users a where a.id = auth.uid()));
end $$;

-- Accounts, sessions, refresh tokens and one-time codes of the sign-in service.
-- raw_app_meta_data is the server's alone (the organisation lives there);
-- raw_user_meta_data is the user's own (updateUser({data}) merges into it).
create table auth.users (
  id uuid primary key default gen_random_uuid(),
  email text not null,
  encrypted_password text not null,
  banned_until timestamptz,
  last_sign_in_at timestamptz,
  raw_app_meta_data jsonb not null default '{}',
  raw_user_meta_data jsonb not null default '{}',
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create unique index users_email_key on auth.users (lower(email));

-- A session lives from sign-in (or a verified code) to sign-out; its refresh
-- tokens form one family and go with it.
create table auth.sessions (
  id uuid primary key,
  user_id uuid not null references auth.users(id) on delete cascade,
  created_at timestamptz not null default now()
);

create table auth.refresh_tokens (
  id bigserial primary key,
  token text not null unique,
  user_id uuid not null references auth.users(id) on delete cascade,
  session_id uuid not null references auth.sessions(id) on delete cascade,
  parent text,
  revoked boolean not null default false,
  revoked_at timestamptz,
  created_at timestamptz not null default now()
);
create index on auth.refresh_tokens (session_id);

create table auth.one_time_codes (
  id bigserial primary key,
  user_id uuid not null references auth.users(id) on delete cascade,
  email text not null,
  kind text not null check (kind in ('recovery', 'invite')),
  code text not null,
  wrong_tries integer not null default 0,
  created_at timestamptz not null default now(),
  expires_at timestamptz not null,
  used_at timestamptz
);
create index on auth.one_time_codes (lower(email), created_at);

-- The mail the server sends: kept here rather than sent, each with its
-- address, subject and body (an invitation's holds its one-time code). Only
-- the server reads it (the admin switch /__admin/outbox); no request role
-- holds a right on it.
create table auth.outbox (
  id bigserial primary key,
  to_email text not null,
  subject text not null,
  body text not null,
  created_at timestamptz not null default now()
);
create index on auth.outbox (lower(to_email), id);

-- Attempts that the limits count: wrong passwords, wrong codes and recovery
-- mails, each by address and by client.
create table auth.attempts (
  id bigserial primary key,
  kind text not null check (kind in ('password', 'code', 'recovery')),
  email text not null,
  client text not null,
  at timestamptz not null default now()
);
create index on auth.attempts (kind, lower(email), at);
create index on auth.attempts (kind, client, at);

-- Creates an account with a hashed password; used by the demo data and tests.
create or replace function auth.create_account(p_id uuid, p_email text, p_password text)
returns uuid language sql as $$
  insert into auth.users (id, email, encrypted_password)
  values (p_id, p_email, crypt(p_password, gen_salt('bf', 6)))
  returning id
$$;

-- A stable identifier for a pair of rows (the key of a view row).
create or replace function qrd.pair_id(a uuid, b uuid) returns uuid
language sql immutable as $$ select md5(a::text || ':' || b::text)::uuid $$;
