import { Check, ListPlus, StickyNote } from 'lucide-react';
import { useState, type FormEvent } from 'react';
import { IconButton } from '../../components/Button';
import { Panel } from '../../components/Panel';
import { useTaskMethods, useTaskSheet } from '../../frame/AppProvider';
import { useToasts } from '../../frame/toasts/Toasts';
import { errorText } from '../../data/bridge';
import { relativeTime } from '../../data/format';
import { planService } from '../../data/planService';
import type { QuickNote } from '../../data/types';
import { useLoadedList } from '../../data/useLoadedList';

/** Passing thoughts: added with Enter, cleared when dealt with, or turned into a task for today. */
export function QuickNotesPanel() {
  const notes = useLoadedList(planService.notes);
  const toasts = useToasts();
  const { refresh } = useTaskMethods();
  const { openTask } = useTaskSheet();
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);

  async function add(event: FormEvent) {
    event.preventDefault();
    if (busy || text.trim() === '') return;
    setBusy(true);
    try {
      notes.replace(await planService.addNote(text));
      setText('');
    } catch (error) {
      toasts.add({ title: "Couldn't save the note", description: errorText(error), tone: 'danger' });
    } finally {
      setBusy(false);
    }
  }

  async function clear(note: QuickNote) {
    try {
      notes.replace(await planService.finishNote(note.id));
    } catch (error) {
      toasts.add({ title: "Couldn't clear the note", description: errorText(error), tone: 'danger' });
    }
  }

  async function makeTask(note: QuickNote) {
    try {
      const task = await planService.noteToTask(note.id);
      notes.replace((notes.items ?? []).filter((n) => n.id !== note.id));
      void refresh();
      toasts.add({
        title: 'Added to today',
        description: task.title,
        tone: 'success',
        action: { label: 'Open', onClick: () => openTask(task) },
      });
    } catch (error) {
      toasts.add({ title: "Couldn't make a task", description: errorText(error), tone: 'danger' });
    }
  }

  return (
    <Panel title="Quick notes" className="dwv-notes__quick">
      <form className="dwv-notes__add" onSubmit={add}>
        <StickyNote className="dwv-notes__add-icon" size={18} aria-hidden="true" />
        <input
          className="dwv-notes__add-input"
          value={text}
          onChange={(e) => setText(e.target.value)}
          placeholder="Jot something down"
          aria-label="New quick note"
          aria-busy={busy || undefined}
        />
      </form>
      {notes.items?.length === 0 && (
        <p className="dwv-notes__hint">Ideas, reminders, things to follow up. Turn any of them into a task later.</p>
      )}
      {notes.items != null && notes.items.length > 0 && (
        <ul className="dwv-notes__list">
          {notes.items.map((note) => (
            <li key={note.id} className="dwv-notes__note">
              <div className="dwv-notes__note-text">
                <p className="dwv-notes__body">{note.body}</p>
                <span className="dwv-notes__when">{relativeTime(note.created_at)}</span>
              </div>
              <IconButton icon={ListPlus} label="Make it a task for today" size="sm" onClick={() => makeTask(note)} />
              <IconButton icon={Check} label="Clear note" size="sm" onClick={() => clear(note)} />
            </li>
          ))}
        </ul>
      )}
    </Panel>
  );
}
