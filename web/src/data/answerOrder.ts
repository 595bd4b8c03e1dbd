// Answers to loads can arrive in any order: a list asked for before a change may answer after the
// change's own answer. Each load takes a ticket when it starts, and its answer is put in place only
// if nothing that started later has been put in place already. A value put in place without a load
// (a command that answers the changed record or list) takes a ticket of its own as it is put, so a
// load that was on its way meanwhile cannot bring back the older state.

export interface AnswerOrder {
  /** The ticket of a load that starts now. */
  start(): number;
  /** Whether the answer of the load holding `ticket` may be put in place; if so, it counts as put. */
  admit(ticket: number): boolean;
  /** Counts a value put in place now, without a load: every load started before it is dropped. */
  putNow(): void;
}

export function createAnswerOrder(): AnswerOrder {
  let started = 0;
  let applied = 0;
  const admit = (ticket: number) => {
    if (ticket < applied) return false;
    applied = ticket;
    return true;
  };
  return {
    start: () => ++started,
    admit,
    putNow: () => void admit(++started),
  };
}
