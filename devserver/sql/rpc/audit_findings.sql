-- What the audit's checks find on the production days from p_from to p_to
-- (both included, as yyyy-mm-dd) at every site of the caller's organisation
-- where the caller holds audit.read: a list of findings, each with its
-- stable key (check, site, shift or day, subject), tab, severity, where and
-- when, its details and the note filed on it. A caller who holds audit.read
-- nowhere is refused with qrd.must's sentence.
create or replace function public.audit_findings(p_from text, p_to text)
returns jsonb language plpgsql stable security definer set search_path = public, pg_temp as $$
declare
  span record := qrd.perf_days_between(p_from, p_to);
  org uuid := qrd.org_id();
  readable uuid[];
  answer jsonb;
begin
  select coalesce(array_agg(s.id order by s.code), '{}') into readable
    from sites s where s.org_id = org and qrd.can('audit.read', s.id);
  if cardinality(readable) = 0 then
    perform qrd.must('{audit.read}', null);
  end if;
  if span.last_day - span.first_day > 366 then
    raise exception 'The audit reads at most a year at a time: p_from (%) to p_to (%) is longer.', p_from, p_to
      using errcode = '22023';
  end if;
  select coalesce(jsonb_agg(jsonb_build_object(
           'key', f.key, 'tab', qrd.audit_tab(f.code), 'code', f.code, 'severity', f.severity,
           'site_id', f.site_id, 'shift_id', f.shift_id, 'day', f.day::text, 'shift_type', f.shift_type,
           'at', qrd.audit_utc(f.at), 'data', f.data,
           'note', n.note, 'noted_by', case when n.id is not null then qrd.audit_person(n.created_by) end,
           'noted_at', qrd.audit_utc(n.updated_at))
         order by f.at, f.key), '[]')
    into answer
    from (select r.*, r.code || ':' || r.site_id || ':' || coalesce(r.shift_id::text, r.day::text) || ':' || r.subject as key
            from qrd.audit_rows(readable, span.first_day, span.last_day, qrd.now()) r) f
    left join audit_notes n on n.org_id = org and n.finding_key = f.key;
  return answer;
end $$;
