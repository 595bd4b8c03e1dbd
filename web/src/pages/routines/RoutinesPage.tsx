import { Plus, Repeat } from 'lucide-react';
import { useCallback, useState } from 'react';
import { Button } from '../../components/Button';
import { EmptyState } from '../../components/EmptyState';
import { Panel } from '../../components/Panel';
import { usePlanLoads, useProjects, useTaskMethods } from '../../frame/AppProvider';
import { useToasts } from '../../frame/toasts/Toasts';
import { errorText } from '../../data/bridge';
import { planService } from '../../data/planService';
import { product } from '../../product';
import type { Routine } from '../../data/types';
import { useLoadedList } from '../../data/useLoadedList';
import { RoutineDialog } from './RoutineDialog';
import { RoutineRow } from './RoutineRow';
import { newRoutine, routineToSave } from './routineForm';
import './routines.css';

/** The routines that put tasks on Today by themselves, with a dialog to add and edit them. */
export default function RoutinesPage() {
  const routines = useLoadedList(planService.routines, usePlanLoads());
  const projects = useProjects();
  const { refresh, undoLast } = useTaskMethods();
  const toasts = useToasts();
  // A fresh copy on every opening, so that the dialog starts over from the stored routine.
  const [editing, setEditing] = useState<Routine | null>(null);
  const { reload } = routines;

  const save = useCallback(
    async (routine: Routine) => {
      try {
        await planService.saveRoutine(routineToSave(routine));
      } catch (error) {
        toasts.add({ title: "Couldn't save the routine", description: errorText(error), tone: 'danger' });
        return false;
      }
      // A saved routine may have put its task on Today at once; the routines come again with the list.
      void refresh();
      return true;
    },
    [refresh, toasts],
  );

  const toggle = useCallback((routine: Routine) => void save({ ...routine, active: !routine.active }), [save]);
  const open = useCallback((routine: Routine) => setEditing({ ...routine }), []);

  const remove = useCallback(
    async (routine: Routine) => {
      if (routine.id == null) return;
      try {
        await planService.deleteRoutine(routine.id);
      } catch (error) {
        toasts.add({ title: "Couldn't delete the routine", description: errorText(error), tone: 'danger' });
        return;
      }
      void reload();
      toasts.add({
        title: 'Routine deleted',
        description: `${routine.title}. Tasks it already added stay on your list.`,
        undo: () => void undoLast(),
      });
    },
    [reload, toasts, undoLast],
  );

  const create = () => setEditing(newRoutine());

  return (
    <div className="dwv-routines">
      <Panel
        title="Routines"
        actions={
          <Button variant="primary" size="sm" icon={Plus} onClick={create}>
            New routine
          </Button>
        }
      >
        <p className="dwv-routines__intro">
          Things you do on a schedule. {product.name} puts them on your Today list on the right days, and reminds you at the
          time you pick. If one isn't done, it carries over instead of piling up.
        </p>
        {routines.items?.length === 0 && (
          <EmptyState
            icon={Repeat}
            title="No routines yet"
            description="Try “Check site emails” on weekdays at 9 AM, or “Send the weekly report” on Fridays."
            action={
              <Button variant="secondary" icon={Plus} onClick={create}>
                Add a routine
              </Button>
            }
          />
        )}
        {routines.items != null && routines.items.length > 0 && (
          <ul className="dwv-routines__list">
            {routines.items.map((routine) => (
              <RoutineRow key={routine.id} routine={routine} onOpen={open} onToggle={toggle} onDelete={remove} />
            ))}
          </ul>
        )}
      </Panel>
      <RoutineDialog routine={editing} projects={projects} onSave={save} onClose={() => setEditing(null)} />
    </div>
  );
}
