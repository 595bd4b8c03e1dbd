import { Plus } from 'lucide-react';
import { memo, useState, type FormEvent } from 'react';
import { Button } from '../../components/Button';
import { useTaskMethods } from '../../frame/AppProvider';

/**
 * The large "add to today" field: the text goes to the store as typed, and stays if adding fails.
 * Memoised: it reads nothing of the list, so a new task redraws the list and not the field.
 */
export const QuickAdd = memo(function QuickAdd() {
  const actions = useTaskMethods();
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const blank = text.trim() === '';

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (blank || busy) return;
    setBusy(true);
    const task = await actions.add(text, 'today');
    setBusy(false);
    if (task) setText('');
  }

  return (
    <form className="dwv-quickadd" onSubmit={submit}>
      <Plus className="dwv-quickadd__icon" size={20} aria-hidden="true" />
      <input
        className="dwv-quickadd__input"
        value={text}
        onChange={(e) => setText(e.target.value)}
        placeholder="What do you want to get done today?"
        aria-label="New task"
      />
      <Button type="submit" variant="primary" size="sm" disabled={blank} busy={busy}>
        Add
      </Button>
    </form>
  );
});
