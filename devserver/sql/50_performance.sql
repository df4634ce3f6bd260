-- What the performance rollups (sql/rpc/perf_*.sql) share: their ranges,
-- read from the text of their two parameters and refused in a whole sentence
-- that names the form wanted (never a raw cast error), and the sites whose
-- figures the caller may read.

-- A date written as yyyy-mm-dd that is a day of the calendar; otherwise the
-- refusal, naming the parameter ('start': p_from, 'end': p_to).
create or replace function qrd.perf_date(p_text text, p_end text) returns date
language plpgsql stable as $$
begin
  if p_text ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}$' then
    begin
      return p_text::date;
    exception when others then
      null;  -- 2026-02-30 and the like: refused below
    end;
  end if;
  raise exception 'The % of the range (%) must be a date written as yyyy-mm-dd, such as 2026-03-09.',
    p_end, case p_end when 'start' then 'p_from' else 'p_to' end
    using errcode = '22007';
end $$;

-- An ISO-8601 instant with its offset (Z or +02:00), to the second or a
-- fraction of it; otherwise the refusal.
create or replace function qrd.perf_instant(p_text text, p_end text) returns timestamptz
language plpgsql stable as $$
begin
  if p_text ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}[T ][0-9]{2}:[0-9]{2}(:[0-9]{2}(\.[0-9]{1,6})?)?(Z|[+-][0-9]{2}(:?[0-9]{2})?)$' then
    begin
      return p_text::timestamptz;
    exception when others then
      null;  -- 2026-03-09T25:00Z and the like: refused below
    end;
  end if;
  raise exception 'The % of the range (%) must be an instant written in ISO 8601 with its offset, such as 2026-03-09T04:00:00.000Z.',
    p_end, case p_end when 'start' then 'p_from' else 'p_to' end
    using errcode = '22007';
end $$;

create or replace function qrd.perf_refuse_reversed(p_from text, p_to text) returns void
language plpgsql stable as $$
begin
  raise exception 'The range ends before it starts: p_from (%) is later than p_to (%).', p_from, p_to
    using errcode = '22023';
end $$;

-- The first and last day of a range of days, both included.
create or replace function qrd.perf_days_between(p_from text, p_to text, out first_day date, out last_day date)
language plpgsql stable as $$
begin
  first_day := qrd.perf_date(p_from, 'start');
  last_day := qrd.perf_date(p_to, 'end');
  if first_day > last_day then
    perform qrd.perf_refuse_reversed(p_from, p_to);
  end if;
end $$;

-- The start (included) and end (excluded) of a range of instants.
create or replace function qrd.perf_instants_between(p_from text, p_to text, out first_at timestamptz,
                                                     out last_at timestamptz)
language plpgsql stable as $$
begin
  first_at := qrd.perf_instant(p_from, 'start');
  last_at := qrd.perf_instant(p_to, 'end');
  if first_at > last_at then
    perform qrd.perf_refuse_reversed(p_from, p_to);
  end if;
end $$;

-- The sites of the caller's organisation where the caller holds report.read.
-- A caller who holds it at no site is refused with qrd.must's sentence.
create or replace function qrd.perf_sites() returns uuid[]
language plpgsql stable as $$
declare
  ids uuid[];
begin
  select coalesce(array_agg(s.id order by s.code), '{}') into ids
    from sites s where s.org_id = qrd.org_id() and qrd.can('report.read', s.id);
  if cardinality(ids) = 0 then
    perform qrd.must('{report.read}', null);
  end if;
  return ids;
end $$;
