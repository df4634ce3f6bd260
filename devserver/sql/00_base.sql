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

-- The caller's organisation: from the token's metadata, else from the profile.
create or replace function qrd.org_id() returns uuid
language plpgsql stable security definer set search_path = public, pg_temp as $$
begin
  return coalesce(
    nullif(auth.jwt() -> 'app_metadata' ->> 'org_id', '')::uuid,
    (select u.org_id from public.users u where u.id = auth.uid()));
end $$;

-- Accounts, refresh tokens and one-time codes of the sign-in service.
create table auth.users (
  id uuid primary key default gen_random_uuid(),
  email text not null,
  encrypted_password text not null,
  banned_until timestamptz,
  last_sign_in_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create unique index users_email_key on auth.users (lower(email));

create table auth.refresh_tokens (
  id bigserial primary key,
  token text not null unique,
  user_id uuid not null references auth.users(id) on delete cascade,
  session_id uuid not null,
  parent text,
  revoked boolean not null default false,
  created_at timestamptz not null default now()
);

create table auth.one_time_codes (
  id bigserial primary key,
  user_id uuid not null references auth.users(id) on delete cascade,
  email text not null,
  kind text not null check (kind in ('recovery')),
  code text not null,
  created_at timestamptz not null default now(),
  expires_at timestamptz not null,
  used_at timestamptz
);

create table auth.sign_in_failures (
  id bigserial primary key,
  email text not null,
  at timestamptz not null default now()
);
create index on auth.sign_in_failures (lower(email), at);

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
