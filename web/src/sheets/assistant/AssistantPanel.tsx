import { CalendarPlus, NotebookPen, PenLine, Repeat, type LucideIcon } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { Button } from '../../components/Button';
import { TextArea } from '../../components/Field';
import { Checkbox } from '../../components/Toggles';
import { errorText } from '../../data/bridge';
import { planService } from '../../data/planService';
import type { AssistantAnswer } from '../../data/types';
import { useTaskMethods, useTasks } from '../../frame/AppProvider';
import { useToasts } from '../../frame/toasts/Toasts';
import { product } from '../../product';
import type { AssistantPanelProps } from '../sheetProps';
import { makeChanges } from './makeChanges';
import { kindOf, makeButtonText, proposalDetails, proposalTitle, readAnswer, type ProposalKind } from './proposals';
import { buildRequest } from './request';
import './assistant.css';

const SUGGESTIONS = ['Plan my day', 'What should I do next?', 'Move everything overdue to today'];

const ICONS: Record<ProposalKind, LucideIcon> = {
  task: CalendarPlus,
  change: PenLine,
  routine: Repeat,
  note: NotebookPen,
};

/** Planning by talking: the user says what is going on and picks which proposed changes to make. */
export default function AssistantPanel(_: AssistantPanelProps) {
  const { tasks } = useTasks();
  const { refresh } = useTaskMethods();
  const toasts = useToasts();
  const [text, setText] = useState('');
  const [asking, setAsking] = useState(false);
  const [answer, setAnswer] = useState<AssistantAnswer | null>(null);
  const [marks, setMarks] = useState<boolean[]>([]);
  const [making, setMaking] = useState(false);
  // A question still running when the sheet closes has nobody left to answer.
  const open = useRef(true);
  const root = useRef<HTMLDivElement>(null);
  useEffect(() => {
    open.current = true;
    // The sheet takes the focus when it opens; a panel drawn after that hands it to the text field.
    const field = root.current?.querySelector('textarea');
    if (field && document.activeElement === root.current?.closest('.dwv-sheet')) field.focus();
    return () => {
      open.current = false;
    };
  }, []);

  async function ask(message: string) {
    if (!message.trim() || asking || making) return;
    setAsking(true);
    setAnswer(null);
    try {
      const answered = readAnswer(await planService.assistant(buildRequest(message, tasks ?? [])));
      if (!open.current) return;
      setAnswer(answered);
      setMarks(answered.actions.map(() => true));
      setText('');
    } catch (error) {
      if (open.current) toasts.add({ title: `${product.aiName} couldn't answer`, description: errorText(error), tone: 'danger' });
    } finally {
      setAsking(false);
    }
  }

  async function make() {
    if (!answer || making) return;
    setMaking(true);
    const chosen = answer.actions.filter((_, i) => marks[i]);
    const { made, failures } = await makeChanges(chosen, tasks ?? [], planService);
    await refresh();
    setMaking(false);
    setAnswer(null);
    if (made > 0) toasts.add({ title: made === 1 ? '1 change made' : `${made} changes made`, tone: 'success' });
    if (failures.length > 0) toasts.add({ title: "Some changes weren't made", description: failures.join('\n'), tone: 'danger' });
  }

  const chosenCount = marks.filter(Boolean).length;

  return (
    <div ref={root} className="dwv-assistant">
      <p className="dwv-assistant__intro">Say what's going on. You'll see every change before it's made.</p>
      <TextArea
        label={`Tell ${product.aiName} what to plan`}
        hideLabel
        rows={4}
        placeholder="Meeting with Orvel Thursday at 2, remind me an hour before. Move the invoice to today."
        value={text}
        onChange={(event) => setText(event.target.value)}
        onSubmit={() => void ask(text)}
        data-autofocus
      />
      <div className="dwv-assistant__ask">
        <div className="dwv-assistant__suggestions">
          {SUGGESTIONS.map((suggestion) => (
            <button
              key={suggestion}
              type="button"
              className="dwv-filter-chip dwv-filter-chip--small"
              disabled={asking || making}
              onClick={() => void ask(suggestion)}
            >
              {suggestion}
            </button>
          ))}
        </div>
        <Button variant="primary" busy={asking} disabled={!text.trim() || making} onClick={() => void ask(text)}>
          Ask
        </Button>
      </div>
      {answer && (
        <section className="dwv-assistant__answer" aria-label={`${product.aiName}'s answer`}>
          {answer.reply && <p className="dwv-assistant__reply">{answer.reply}</p>}
          {answer.actions.length > 0 && (
            <>
              <ul className="dwv-assistant__proposals">
                {answer.actions.map((proposal, i) => {
                  const Icon = ICONS[kindOf(proposal)];
                  const details = proposalDetails(proposal);
                  const reason = typeof proposal.reason === 'string' ? proposal.reason : '';
                  return (
                    <li key={i} className="dwv-assistant__proposal" data-off={!marks[i] || undefined}>
                      <Checkbox
                        label="Include this change"
                        hideLabel
                        checked={marks[i]}
                        onChange={(on) => setMarks((now) => now.map((mark, j) => (j === i ? on : mark)))}
                      />
                      <span className="dwv-assistant__icon" aria-hidden="true">
                        <Icon size={18} />
                      </span>
                      <div className="dwv-assistant__what">
                        <p className="dwv-assistant__title">{proposalTitle(proposal, tasks ?? [])}</p>
                        {details && <p className="dwv-assistant__details">{details}</p>}
                        {reason && <p className="dwv-assistant__reason">{reason}</p>}
                      </div>
                    </li>
                  );
                })}
              </ul>
              <div className="dwv-assistant__buttons">
                <Button variant="primary" busy={making} disabled={chosenCount === 0} onClick={() => void make()}>
                  {makeButtonText(marks)}
                </Button>
                <Button variant="ghost" disabled={making} onClick={() => setAnswer(null)}>
                  Not now
                </Button>
              </div>
            </>
          )}
        </section>
      )}
    </div>
  );
}
