import { ExternalLink, FolderOpen, Plus, X } from 'lucide-react';
import { useState } from 'react';
import { Button, IconButton } from '../../components/Button';
import { extensionOf, FileBadge } from '../../components/FileBadge';
import { openFile, revealFile } from '../../data/directCommands';
import { relativeTime } from '../../data/format';
import { planService } from '../../data/planService';
import type { Task, TaskFile } from '../../data/types';
import { useTaskMethods } from '../../frame/AppProvider';
import { pickFiles } from './pickFiles';
import { useFailureToast } from './useFailureToast';

function FileRow({ task, file }: { task: Task; file: TaskFile }) {
  const { put } = useTaskMethods();
  const fail = useFailureToast();
  const run = async (title: string, action: () => Promise<unknown>) => {
    try {
      await action();
    } catch (error) {
      fail(title, error);
    }
  };
  return (
    <li className={`dwv-file${file.exists ? '' : ' dwv-file--gone'}`}>
      <FileBadge extension={extensionOf(file.name)} size={30} />
      <span className="dwv-file__text">
        <span className="dwv-file__name" title={file.path}>
          {file.name}
        </span>
        <span className="dwv-file__sub">{file.exists ? `Attached ${relativeTime(file.added_at)}` : 'Moved or deleted'}</span>
      </span>
      {file.exists && (
        <>
          <IconButton icon={ExternalLink} label="Open" size="sm" onClick={() => void run("Couldn't open the file", () => openFile(file.path))} />
          <IconButton icon={FolderOpen} label="Show in folder" size="sm" onClick={() => void run("Couldn't show the file", () => revealFile(file.path))} />
        </>
      )}
      <IconButton
        icon={X}
        label="Remove from task"
        size="sm"
        onClick={() => void run("Couldn't remove the file", async () => put(await planService.detachFile(task.id, file.id)))}
      />
    </li>
  );
}

/** The task's files: attach through the open dialog, open, show in the folder, remove. */
export function FilesSection({ task }: { task: Task }) {
  const { put } = useTaskMethods();
  const fail = useFailureToast();
  const [attaching, setAttaching] = useState(false);

  async function attach() {
    setAttaching(true);
    try {
      // One at a time in the chosen order; the first failure stops the rest.
      for (const path of await pickFiles()) put(await planService.attachFile(task.id, path));
    } catch (error) {
      fail("Couldn't attach the file", error);
    } finally {
      setAttaching(false);
    }
  }

  return (
    <section className="dwv-sheet-section" aria-labelledby={`files-${task.id}`}>
      <div className="dwv-sheet-section__head">
        <h3 id={`files-${task.id}`} className="dwv-sheet-section__title">
          Files
        </h3>
        <Button variant="ghost" size="sm" icon={Plus} busy={attaching} onClick={() => void attach()}>
          Attach files
        </Button>
      </div>
      {task.files.length === 0 ? (
        <p className="dwv-sheet-section__empty">Keep the drawings, quotes and documents for this task one click away.</p>
      ) : (
        <ul className="dwv-files">
          {task.files.map((file) => (
            <FileRow key={file.id} task={task} file={file} />
          ))}
        </ul>
      )}
    </section>
  );
}
