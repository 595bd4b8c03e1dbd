// Carrying out the proposals the user kept as one change to the plan, journalled under the
// assistant, so that History shows them together and can take them back together. Each proposal is
// one call of the batch; a call that fails is rolled back alone and the rest still run.
import { errorText } from '../../data/bridge';
import type { PlanService } from '../../data/planService';
import type { AssistantProposal, BatchCall, Bucket, Task } from '../../data/types';
import { patchFromProposal, proposalTitle, routineFromProposal } from './proposals';

export const GONE_TASK = "That task isn't on your list any more.";

export type ChangeService = Pick<PlanService, 'batch'>;

const given = (value: unknown) => (typeof value === 'string' && value !== '' ? value : undefined);

/** The call a proposal becomes; null for a kind this version doesn't know (nothing to do, nothing wrong). */
function callFor(proposal: AssistantProposal, tasks: readonly Task[]): BatchCall | null {
  switch (proposal.type) {
    case 'create_task': {
      const patch = patchFromProposal(proposal, 'task');
      const args: Record<string, unknown> = { title: given(proposal.title) ?? 'New task' };
      const bucket = given(proposal.bucket) as Bucket | undefined;
      const project = given(proposal.project);
      if (bucket) args.bucket = bucket;
      if (project) args.project = project;
      if (Object.keys(patch).length > 0) args.patch = patch;
      return { command: 'plan_create_task', args };
    }
    case 'update_task': {
      const task = tasks.find((t) => t.id === proposal.task_id);
      if (proposal.task_id == null || !task) throw new Error(GONE_TASK);
      return { command: 'plan_update_task', args: { id: task.id, patch: patchFromProposal(proposal, 'change') } };
    }
    case 'add_routine':
      return { command: 'plan_save_routine', args: { routine: routineFromProposal(proposal) } };
    case 'add_note':
      return { command: 'plan_add_note', args: { body: given(proposal.notes) ?? given(proposal.title) ?? '' } };
    default:
      return null;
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
  const fail = (proposal: AssistantProposal, text: string) => outcome.failures.push(`${proposalTitle(proposal, tasks)}: ${text}`);
  // The proposals in the batch, each with its call; those failing before it are reported in place.
  const planned: { proposal: AssistantProposal; call: BatchCall | null; failure?: string }[] = proposals.map((proposal) => {
    try {
      return { proposal, call: callFor(proposal, tasks) };
    } catch (error) {
      return { proposal, call: null, failure: errorText(error) };
    }
  });
  const calls = planned.flatMap((p) => (p.call ? [p.call] : []));
  let results: ReturnType<typeof resultsOf> = [];
  let batchFailure: string | undefined;
  if (calls.length > 0) {
    try {
      results = resultsOf(await service.batch(calls));
    } catch (error) {
      batchFailure = errorText(error);
    }
  }
  let next = 0;
  for (const { proposal, call, failure } of planned) {
    if (failure !== undefined) fail(proposal, failure);
    else if (!call) outcome.made += 1;
    else {
      const error = batchFailure ?? results[next++];
      if (error === undefined) outcome.made += 1;
      else fail(proposal, error);
    }
  }
  return outcome;
}

/** Each call's failure text, or undefined where it was made. */
function resultsOf(answers: readonly unknown[]): (string | undefined)[] {
  return answers.map((answer) =>
    answer && typeof answer === 'object' && 'error' in answer ? errorText((answer as { error: unknown }).error) : undefined,
  );
}
