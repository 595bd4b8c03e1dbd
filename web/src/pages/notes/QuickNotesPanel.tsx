import { Check, ListPlus, StickyNote } from 'lucide-react';
import { memo, useCallback, useLayoutEffect, useMemo, useRef, useState, type FormEvent } from 'react';
import { IconButton } from '../../components/Button';
import { Panel } from '../../components/Panel';
import { useWindowedList } from '../../components/useWindowedList';
import { usePlanLoads, useTaskMethods, useTaskSheet } from '../../frame/AppProvider';
import { useToasts } from '../../frame/toasts/Toasts';
import { errorText } from '../../data/bridge';
import { relativeTime } from '../../data/format';
import { planService } from '../../data/planService';
import type { QuickNote } from '../../data/types';
import type { Prefetched } from '../../data/useLoaded';
import { useLoadedList } from '../../data/useLoadedList';

/** The one-line field; its typing redraws the field alone, not the list under it. */
function NoteField({ onAdd }: { onAdd: (text: string) => Promise<boolean> }) {
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);

  async function add(event: FormEvent) {
    event.preventDefault();
    if (busy || text.trim() === '') return;
    setBusy(true);
    if (await onAdd(text)) setText('');
    setBusy(false);
  }

  return (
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
  );
}

// A one-line note's height, for the windowed drawing of a long list.
const NOTE_HEIGHT = 67;
const NO_NOTES: QuickNote[] = [];

interface NoteRowProps {
  note: QuickNote;
  first: boolean;
  onMakeTask: (note: QuickNote) => void;
  onClear: (note: QuickNote) => void;
}

const NoteRow = memo(function NoteRow({ note, first, onMakeTask, onClear }: NoteRowProps) {
  return (
    <li className={first ? 'dwv-notes__note dwv-notes__note--first' : 'dwv-notes__note'}>
      <div className="dwv-notes__note-text">
        <p className="dwv-notes__body">{note.body}</p>
        <span className="dwv-notes__when">{relativeTime(note.created_at)}</span>
      </div>
      <IconButton icon={ListPlus} label="Make it a task for today" size="sm" onClick={() => onMakeTask(note)} />
      <IconButton icon={Check} label="Clear note" size="sm" onClick={() => onClear(note)} />
    </li>
  );
});

/** Passing thoughts: added with Enter, cleared when dealt with, or turned into a task for today. */
export function QuickNotesPanel({ first, onChange }: { first?: Prefetched<QuickNote[]>; onChange: () => void }) {
  const notes = useLoadedList(planService.notes, usePlanLoads(), first);
  const { replace } = notes;
  const toasts = useToasts();
  const { refresh, undoLast } = useTaskMethods();
  const { openTask } = useTaskSheet();
  const items = notes.items ?? NO_NOTES;
  const keys = useMemo(() => items.map((note) => note.id), [items]);
  // Hundreds of notes draw as fast as a screenful: only those near the view are in the page.
  const { attach, start, end, style } = useWindowedList(keys, NOTE_HEIGHT, 0);
  // The list as shown when an answer arrives, which may be newer than when its button was pressed.
  const shown = useRef(notes.items);
  useLayoutEffect(() => {
    shown.current = notes.items;
  });

  const add = useCallback(
    async (text: string) => {
      try {
        replace(await planService.addNote(text));
        onChange();
        return true;
      } catch (error) {
        toasts.add({ title: "Couldn't save the note", description: errorText(error), tone: 'danger' });
        return false;
      }
    },
    [replace, toasts, onChange],
  );

  const clear = useCallback(
    async (note: QuickNote) => {
      try {
        replace(await planService.finishNote(note.id));
        onChange();
      } catch (error) {
        toasts.add({ title: "Couldn't clear the note", description: errorText(error), tone: 'danger' });
      }
    },
    [replace, toasts, onChange],
  );

  const makeTask = useCallback(
    async (note: QuickNote) => {
      try {
        const task = await planService.noteToTask(note.id);
        replace((shown.current ?? []).filter((n) => n.id !== note.id));
        void refresh();
        toasts.add({
          title: 'Added to today',
          description: task.title,
          tone: 'success',
          action: { label: 'Open', onClick: () => openTask(task) },
          undo: () => void undoLast(),
        });
      } catch (error) {
        toasts.add({ title: "Couldn't make a task", description: errorText(error), tone: 'danger' });
      }
    },
    [replace, refresh, toasts, openTask, undoLast],
  );

  return (
    <Panel title="Quick notes" className="dwv-notes__quick">
      <NoteField onAdd={add} />
      {notes.items?.length === 0 && (
        <p className="dwv-notes__hint">Ideas, reminders, things to follow up. Turn any of them into a task later.</p>
      )}
      {notes.items != null && notes.items.length > 0 && (
        <ul className="dwv-notes__list" ref={attach} style={style}>
          {items.slice(start, end).map((note, i) => (
            <NoteRow key={note.id} note={note} first={start + i === 0} onMakeTask={makeTask} onClear={clear} />
          ))}
        </ul>
      )}
    </Panel>
  );
}
