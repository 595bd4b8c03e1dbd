import { Plus } from 'lucide-react';
import { useState, type FormEvent } from 'react';
import type { Bucket } from '../../data/types';
import { useTaskMethods } from '../../frame/AppProvider';

/** The dashed add field at the top of To do; new tasks take the chosen bucket and project. */
export function BoardAdd({ bucket, project }: { bucket: Bucket; project: string | null }) {
  const { add } = useTaskMethods();
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (text.trim() === '' || busy) return;
    setBusy(true);
    const task = await add(text, bucket, project ?? undefined);
    setBusy(false);
    if (task) setText('');
  }

  return (
    <form className="dwv-board-add" onSubmit={submit}>
      <Plus size={16} aria-hidden="true" />
      <input className="dwv-board-add__input" value={text} onChange={(e) => setText(e.target.value)} placeholder="Add a task" aria-label="Add a task" />
    </form>
  );
}
