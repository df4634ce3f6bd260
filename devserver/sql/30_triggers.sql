-- Stamps the backend owns, and the change feed.

create or replace function qrd.touch_updated_at() returns trigger
language plpgsql as $$
begin
  new.updated_at := qrd.now();
  return new;
end $$;

do $$
declare t text;
begin
  for t in select c.table_name from information_schema.columns c
            join information_schema.tables tb on tb.table_schema = c.table_schema
                                             and tb.table_name = c.table_name
           where c.table_schema = 'public' and c.column_name = 'updated_at'
             and tb.table_type = 'BASE TABLE'
  loop
    execute format('create trigger touch_updated_at before update on %I '
                   'for each row execute function qrd.touch_updated_at()', t);
  end loop;
end $$;

-- A machine's creation stamp is the server's: an insert takes the server's
-- clock whatever the client sent, and an update keeps the stored one.
create or replace function qrd.keep_machine_created_at() returns trigger
language plpgsql as $$
begin
  if tg_op = 'INSERT' then
    new.created_at := qrd.now();
  else
    new.created_at := old.created_at;
  end if;
  return new;
end $$;
create trigger keep_machine_created_at before insert or update on machines
  for each row execute function qrd.keep_machine_created_at();

-- A load's BCM is the backend's figure: loads times the line's factor.
create or replace function qrd.price_transaction() returns trigger
language plpgsql as $$
begin
  new.bcm := round((new.loads * new.factor)::numeric, 3)::double precision;
  return new;
end $$;
create trigger price_transaction before insert or update of loads, factor on production_transactions
  for each row execute function qrd.price_transaction();

-- Audit columns of machine factors.
create or replace function qrd.stamp_factor_author() returns trigger
language plpgsql as $$
begin
  if tg_op = 'INSERT' then
    new.created_by := auth.uid();
    new.created_at := qrd.now();
  end if;
  new.updated_by := auth.uid();
  new.updated_at := qrd.now();
  return new;
end $$;
create trigger stamp_factor_author before insert or update on machine_factors
  for each row execute function qrd.stamp_factor_author();
