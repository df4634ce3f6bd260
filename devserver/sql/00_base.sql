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
  kind text not null check (kind in ('recovery')),
  code text not null,
  wrong_tries integer not null default 0,
  created_at timestamptz not null default now(),
  expires_at timestamptz not null,
  used_at timestamptz
);
create index on auth.one_time_codes (lower(email), created_at);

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
