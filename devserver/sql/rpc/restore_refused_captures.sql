-- Puts refused captures back, each id on its own, once: the restorer needs
-- logsheet.approve at the row's site; only capture rows (and a refused
-- end_machine_hour) go back, written as the device sent them, under its
-- capturer's name, and judged by every rule a request's capture meets (its
-- references, its organisation, its checks, the state of its shift: a signed
-- shift takes nothing). A row that went back is marked and never written
-- again; one that fails keeps the reason in restore_error. Answers how many
-- went back, how many failed, and one sentence per distinct failure.
create or replace function public.restore_refused_captures(p_ids text[])
returns jsonb language plpgsql volatile security definer set search_path = public, pg_temp as $$
declare
  org uuid := qrd.org_id();
  r refused_captures;
  p jsonb;
  site uuid;
  row_id uuid;
  columns text[];
  changed integer;
  restored integer := 0;
  failed integer := 0;
  errors text[] := '{}';
  why text;
  wanted text;
  mark boolean;
  editing boolean;
  capturer text;
begin
  if org is null then
    perform qrd.must('{logsheet.approve}', null);
  end if;
  -- Ids that name no refused row of the caller's organisation.
  foreach wanted in array coalesce(p_ids, '{}') loop
    if not exists (select 1 from refused_captures x where x.id::text = wanted and x.org_id = org) then
      failed := failed + 1;
      why := 'No refused capture of your organisation has the id ' || left(wanted, 60) || '.';
      if not why = any(errors) then errors := errors || why; end if;
    end if;
  end loop;
  for r in select * from refused_captures x
            where x.org_id = org and x.id::text = any(coalesce(p_ids, '{}'))
            order by x.refused_at, case when x.table_name in ('logsheet_lines', 'diesel_sheets') then 0 else 1 end, x.id
            for update loop
    continue when r.restored_at is not null;
    mark := true;
    begin
      p := case when jsonb_typeof(r.payload) = 'object' then r.payload else '{}' end;
      site := coalesce(qrd.try_uuid(p ->> 'site_id'), qrd.refusal_site(r));
      if site is null then
        raise exception 'This refused capture names no site or shift, so it cannot be restored.' using errcode = '22023';
      end if;
      begin
        perform qrd.must('{logsheet.approve}', site);
      exception when insufficient_privilege then
        -- Refused for the restorer, not for the row: the row is left as it was.
        mark := false;
        raise;
      end;
      if not qrd.restorable(r.table_name) then
        raise exception 'Only captures are restored; a refused % row is not.', replace(r.table_name, '_', ' ')
          using errcode = '42501';
      end if;
      -- A signed shift keeps the figures it was signed on: nothing goes
      -- back into it, whoever restores.
      if qrd.shift_status(coalesce(qrd.try_uuid(p ->> 'shift_id'), qrd.try_uuid(p ->> 'p_shift_id'), r.shift_id))
           in ('approved', 'closed') then
        raise exception 'This shift is signed; nothing more can be captured into it.' using errcode = '42501';
      end if;
      perform set_config('qrd.as_request', 'on', true);
      if r.table_name = 'end_machine_hour' then
        perform public.end_machine_hour(qrd.try_uuid(p ->> 'p_shift_id'), qrd.try_uuid(p ->> 'p_machine_id'),
                                        qrd.try_instant(p ->> 'p_hour_slot'), p ->> 'p_reason',
                                        qrd.try_instant(p ->> 'p_ended_at'), p ->> 'p_excavator_id');
      else
        row_id := qrd.try_uuid(coalesce(p ->> 'id', r.row_id));
        if row_id is null then
          raise exception 'This refused capture carries no row id, so it cannot be restored.' using errcode = '22023';
        end if;
        if coalesce(p ->> 'org_id', org::text) <> org::text then
          raise exception 'Not allowed: org_id names a row of another organisation.' using errcode = '42501';
        end if;
        -- A signature is the signer's own act, never a device's.
        if r.table_name = 'diesel_sheets' and (p ->> 'signed_by' is not null or p ->> 'signed_at' is not null) then
          raise exception 'Not allowed: a signature on a diesel sheet is not restored; the sheet is signed where it is kept.'
            using errcode = '42501';
        end if;
        p := p || jsonb_build_object('id', row_id, 'org_id', org);
        editing := r.method in ('PATCH', 'PUT') or qrd.row_exists(r.table_name, row_id);
        capturer := null;
        if exists (select 1 from information_schema.columns c
                    where c.table_schema = 'public' and c.table_name = r.table_name and c.column_name = 'captured_by') then
          -- The capturer a row names is its filer, or for an edit the one the
          -- row has already.
          if editing then
            execute format('select captured_by::text from %I where id = $1', r.table_name) into capturer using row_id;
          end if;
          if p ->> 'captured_by' is not null and r.filed_by is not null and p ->> 'captured_by' <> r.filed_by::text
             and p ->> 'captured_by' is distinct from capturer then
            raise exception 'Not allowed: the refused row names someone other than the person who filed it as its capturer.'
              using errcode = '42501';
          end if;
          -- A new row is captured by whoever filed it; an edit keeps its capturer.
          if not editing and p ->> 'captured_by' is null then
            p := p || jsonb_build_object('captured_by', r.filed_by);
          end if;
        end if;
        select array_agg(quote_ident(c.column_name::text) order by c.ordinal_position) into columns
          from information_schema.columns c
         where c.table_schema = 'public' and c.table_name = r.table_name and p ? c.column_name
           and c.is_generated = 'NEVER' and c.column_name <> 'id';
        if editing then
          if coalesce(cardinality(columns), 0) > 0 then
            execute format('update %I t set %s from jsonb_populate_record(null::%I, $1) x where t.id = $2',
                           r.table_name,
                           (select string_agg(c || ' = x.' || c, ', ') from unnest(columns) c), r.table_name)
              using p, row_id;
            get diagnostics changed = row_count;
            if changed = 0 then
              raise exception 'The row this refused capture changes is not on the server.' using errcode = '22023';
            end if;
          end if;
        else
          columns := array['id'] || coalesce(columns, '{}');
          execute format('insert into %I (%s) select %s from jsonb_populate_record(null::%I, $1) x',
                         r.table_name, array_to_string(columns, ', '),
                         (select string_agg('x.' || c, ', ') from unnest(columns) c), r.table_name)
            using p;
        end if;
      end if;
      perform set_config('qrd.as_request', '', true);
      update refused_captures
         set restored_at = qrd.now(), restored_by = auth.uid(), restore_error = null
       where id = r.id;
      restored := restored + 1;
    exception when others then
      why := sqlerrm;
      failed := failed + 1;
      if not why = any(errors) then errors := errors || why; end if;
      if mark then
        update refused_captures set restore_error = why where id = r.id;
      end if;
    end;
  end loop;
  return jsonb_build_object('restored', restored, 'failed', failed, 'errors', to_jsonb(errors));
end $$;
