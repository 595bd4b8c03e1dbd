// Carrying out the proposals the user kept, one by one through the ordinary commands. A failure is
// collected and the rest still run; what was made stays made.
import { errorText } from '../../data/bridge';
import type { PlanService } from '../../data/planService';
import type { AssistantProposal, Bucket, Task } from '../../data/types';
import { patchFromProposal, proposalTitle, routineFromProposal } from './proposals';

export const GONE_TASK = "That task isn't on your list any more.";

export type ChangeService = Pick<PlanService, 'create' | 'update' | 'saveRoutine' | 'addNote'>;

const given = (value: unknown) => (typeof value === 'string' && value !== '' ? value : undefined);

async function carryOut(proposal: AssistantProposal, tasks: readonly Task[], service: ChangeService) {
  switch (proposal.type) {
    case 'create_task': {
      const task = await service.create(
        given(proposal.title) ?? 'New task',
        given(proposal.bucket) as Bucket | undefined,
        given(proposal.project),
      );
      const patch = patchFromProposal(proposal, 'task');
      if (Object.keys(patch).length > 0) await service.update(task.id, patch);
      return;
    }
    case 'update_task': {
      const task = tasks.find((t) => t.id === proposal.task_id);
      if (proposal.task_id == null || !task) throw new Error(GONE_TASK);
      await service.update(task.id, patchFromProposal(proposal, 'change'));
      return;
    }
    case 'add_routine':
      await service.saveRoutine(routineFromProposal(proposal));
      return;
    case 'add_note':
      await service.addNote(given(proposal.notes) ?? given(proposal.title) ?? '');
      return;
    default:
    // A kind of change this version doesn't know: nothing to do, and nothing went wrong.
  }
}

export interface ChangesOutcome {
  made: number;
  /** "{shown title}: {message}" per proposal that failed, in the answer's order. */
  failures: string[];
}

/** Makes the proposals in order; `tasks` is the list as it is now, to find the tasks to change. */
export async function makeChanges(
  proposals: readonly AssistantProposal[],
  tasks: readonly Task[],
  service: ChangeService,
): Promise<ChangesOutcome> {
  const outcome: ChangesOutcome = { made: 0, failures: [] };
  for (const proposal of proposals) {
    try {
      await carryOut(proposal, tasks, service);
      outcome.made += 1;
    } catch (error) {
      outcome.failures.push(`${proposalTitle(proposal, tasks)}: ${errorText(error)}`);
    }
  }
  return outcome;
}

