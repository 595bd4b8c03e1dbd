import { useState, type FormEvent } from 'react';
import { Button } from '../../components/Button';
import { TextField } from '../../components/Field';
import { relativeTime } from '../../data/format';
import { planService } from '../../data/planService';
import type { Task } from '../../data/types';
import { useTaskMethods } from '../../frame/AppProvider';
import { useFailureToast } from './useFailureToast';

/** Progress updates on the task, oldest first, and a field to add one. */
export function UpdatesSection({ task }: { task: Task }) {
  const { put } = useTaskMethods();
  const fail = useFailureToast();
  const [text, setText] = useState('');

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (text.trim() === '') return;
    const body = text;
    setText('');
    try {
      put(await planService.comment(task.id, body));
    } catch (error) {
      fail("Couldn't add the update", error);
    }
  }

  return (
    <section className="dwv-sheet-section" aria-labelledby={`updates-${task.id}`}>
      <div className="dwv-sheet-section__head">
        <h3 id={`updates-${task.id}`} className="dwv-sheet-section__title">
          Updates
        </h3>
      </div>
      {task.comments.map((comment) => (
        <div key={comment.id} className="dwv-update">
          <p className="dwv-update__body">{comment.body}</p>
          <p className="dwv-update__when">{relativeTime(comment.created_at)}</p>
        </div>
      ))}
      <form className="dwv-update-form" onSubmit={submit}>
        <TextField label="Add an update" hideLabel placeholder="Add an update" value={text} onChange={(e) => setText(e.target.value)} />
        <Button type="submit" variant="secondary" disabled={text.trim() === ''}>
          Add
        </Button>
      </form>
    </section>
  );
}
