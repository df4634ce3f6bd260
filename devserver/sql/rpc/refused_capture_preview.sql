-- What the refused captures of the ids given would change, one item per
-- refused row of the caller's organisation at a site where the caller holds
-- audit.read (other ids are left out): the row's table, whether it is new or
-- an edit, whether it went back, its parent (the loading unit of a logsheet
-- row, the tank or bowser of a diesel row) and child (truck or machine), its
-- hour and material, the server's figure now for the row's cell and what the
-- row would add to it, the row as the device sent it, and for an edit each
-- column it changes, as it is ("was") and as the row has it ("now").
create or replace function public.refused_capture_preview(p_ids text[])
returns jsonb language plpgsql stable security definer set search_path = public, pg_temp as $$
declare
  org uuid := qrd.org_id();
  r refused_captures;
  items jsonb := '[]';
  p jsonb;
  kept jsonb;
  edit boolean;
  row_id uuid;
  shift uuid;
  hour timestamptz;
  unit uuid;
  truck uuid;
  material uuid;
  parent text;
  child text;
  now_figure double precision;
  adds double precision;
  diff jsonb;
begin
  if org is null then
    perform qrd.must('{audit.read}', null);
  end if;
  for r in select * from refused_captures x
            where x.org_id = org and x.id::text = any(coalesce(p_ids, '{}'))
            order by x.refused_at, x.id loop
    continue when not qrd.can('audit.read', qrd.refusal_site(r));
    p := case when jsonb_typeof(r.payload) = 'object' then r.payload else '{}' end;
    edit := qrd.refusal_is_edit(r);
    row_id := qrd.try_uuid(coalesce(p ->> 'id', r.row_id));
    kept := null;
    if qrd.restorable(r.table_name) and r.table_name <> 'end_machine_hour' and row_id is not null then
      execute format('select to_jsonb(t) from %I t where t.id = $1', r.table_name) into kept using row_id;
    end if;
    -- The row as it would stand: the server's, with the device's columns over it.
    p := coalesce(kept, '{}') || p;
    shift := coalesce(qrd.try_uuid(p ->> 'shift_id'), qrd.try_uuid(p ->> 'p_shift_id'), r.shift_id);
    hour := coalesce(qrd.try_instant(p ->> 'hour_slot'), qrd.try_instant(p ->> 'p_hour_slot'));
    unit := null; truck := null; material := qrd.try_uuid(p ->> 'material_id');
    parent := null; child := null; now_figure := null; adds := null;
    case r.table_name
      when 'production_transactions', 'logsheet_lines' then
        unit := qrd.try_uuid(p ->> 'excavator_id');
        truck := qrd.try_uuid(p ->> 'truck_id');
        select coalesce(sum(t.loads), 0) into now_figure from production_transactions t
         where t.shift_id = shift and t.hour_slot = hour and t.excavator_id = unit and t.truck_id = truck
           and t.material_id = material and t.end_date is null and t.kind <> 'stood';
        if r.table_name = 'production_transactions' then
          adds := case when edit and p ->> 'end_date' is not null then -coalesce((kept ->> 'loads')::float8, 0)
                       when edit then coalesce((p ->> 'loads')::float8, 0) - coalesce((kept ->> 'loads')::float8, 0)
                       else coalesce((p ->> 'loads')::float8, 0) end;
        end if;
      when 'end_machine_hour' then
        unit := coalesce(qrd.try_uuid(p ->> 'p_excavator_id'), qrd.try_uuid(p ->> 'p_machine_id'));
        truck := case when qrd.try_uuid(p ->> 'p_excavator_id') is not null then qrd.try_uuid(p ->> 'p_machine_id') end;
        select coalesce(sum(t.loads), 0) into now_figure from production_transactions t
         where t.shift_id = shift and t.hour_slot = hour and t.excavator_id = unit
           and (truck is null or t.truck_id = truck) and t.end_date is null and t.kind <> 'stood';
        adds := -now_figure;
      when 'hour_comments' then
        unit := qrd.try_uuid(p ->> 'excavator_id');
      when 'diesel_movements' then
        select coalesce(dt.name, b.fleet_no) into parent from diesel_sheets s
          left join diesel_tanks dt on dt.id = s.tank_id left join machines b on b.id = s.bowser_id
         where s.id = qrd.try_uuid(p ->> 'sheet_id');
        truck := qrd.try_uuid(p ->> 'to_machine_id');
        select coalesce(sum(m.litres), 0) into now_figure from diesel_movements m
         where m.sheet_id = qrd.try_uuid(p ->> 'sheet_id') and m.to_machine_id is not distinct from truck
           and m.kind = coalesce(p ->> 'kind', 'issue') and m.end_date is null;
        adds := case when edit and p ->> 'end_date' is not null then -coalesce((kept ->> 'litres')::float8, 0)
                     when edit then coalesce((p ->> 'litres')::float8, 0) - coalesce((kept ->> 'litres')::float8, 0)
                     else coalesce((p ->> 'litres')::float8, 0) end;
        if truck is null then
          select dt.name into child from diesel_tanks dt where dt.id = qrd.try_uuid(p ->> 'to_tank_id');
        end if;
      when 'diesel_sheets' then
        select coalesce(dt.name, b.fleet_no) into parent from diesel_tanks dt
          full join machines b on b.id = qrd.try_uuid(p ->> 'bowser_id')
         where dt.id = qrd.try_uuid(p ->> 'tank_id') or b.id is not null limit 1;
      when 'machine_meter_readings' then
        unit := qrd.try_uuid(p ->> 'machine_id');
        select x.reading into now_figure from machine_meter_readings x
         where x.shift_id = shift and x.machine_id = unit and x.kind = p ->> 'kind' and x.id is distinct from row_id
           and not exists (select 1 from machine_meter_readings s where s.supersedes = x.id)
         order by x.read_at desc limit 1;
      else
        unit := qrd.try_uuid(p ->> 'machine_id');
    end case;
    if parent is null and unit is not null then
      select m.fleet_no into parent from machines m where m.id = unit;
    end if;
    if child is null then
      select m.fleet_no into child from machines m where m.id = coalesce(truck, case when r.table_name not in
        ('production_transactions', 'logsheet_lines', 'hour_comments', 'end_machine_hour') then unit end);
    end if;
    diff := '{}';
    if edit and kept is not null then
      select coalesce(jsonb_object_agg(k, jsonb_build_object('was', kept -> k, 'now', r.payload -> k)), '{}') into diff
        from jsonb_object_keys(r.payload) k
       where k not in ('id', 'created_at', 'updated_at') and kept ? k and kept -> k is distinct from r.payload -> k;
    end if;
    items := items || jsonb_build_array(jsonb_build_object(
      'id', r.id::text, 'table', r.table_name, 'change', case when edit then 'edit' else 'new' end,
      'restored', r.restored_at is not null, 'restore_error', r.restore_error,
      'parent', parent, 'child', child, 'hour', qrd.audit_utc(hour),
      'material', (select mt.name from materials mt where mt.id = material),
      'now', now_figure, 'adds', adds,
      'fields', case when jsonb_typeof(r.payload) = 'object' then r.payload else '{}' end, 'diff', diff));
  end loop;
  return items;
end $$;
