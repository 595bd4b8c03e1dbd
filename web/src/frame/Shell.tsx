import * as Dialog from '@radix-ui/react-dialog';
import { memo, Suspense, useCallback, useEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import { Spinner } from '../components/Spinner';
import { useReturnFocus } from '../components/overlayFocus';
import { useTaskListReader } from './AppProvider';
import { AssistantSheetHost } from './AssistantSheetHost';
import { PageContext, type PageContextValue } from './PageContext';
import type { PreparedPage } from './pageProps';
import { pageFor, type PageKey } from './pages';
import { Sidebar } from './Sidebar';
import { useStartupJobs } from './startupJobs';
import { useUndoKeys } from './undoKeys';
import { TaskSheetHost } from './TaskSheetHost';
import { TopBar } from './TopBar';
import { NARROW, useMediaQuery } from './useMediaQuery';

interface ShownPage {
  page: PageKey;
  /** What the page's `prepare` started when it was chosen. */
  prepared?: PreparedPage;
}

// Keyed by page: a page's local state starts over each time it is shown.
const PageView = memo(function PageView({ page, prepared }: ShownPage) {
  const { Component, label } = pageFor(page);
  return (
    <Suspense fallback={<Spinner label={`Opening ${label}`} />}>
      <Component key={page} prepared={prepared} />
    </Suspense>
  );
});

const CONTENT_ID = 'dwv-content';

/** The first stop of the Tab key: past the sidebar and the top bar, to the page itself. */
function SkipLink() {
  function skip(event: MouseEvent<HTMLAnchorElement>) {
    // The focus moves without following the link, so the page's address gains no fragment.
    event.preventDefault();
    document.getElementById(CONTENT_ID)?.focus();
  }
  return (
    <a className="dwv-skip" href={`#${CONTENT_ID}`} onClick={skip}>
      Skip to content
    </a>
  );
}

/** The window's frame around every page: sidebar (or drawer), top bar, content and both sheets. */
export function Shell() {
  const narrow = useMediaQuery(NARROW);
  const [shown, setShown] = useState<ShownPage>({ page: 'today' });
  const { page } = shown;
  // The page last chosen, which may still be getting ready while the one before stays on screen.
  const chosen = useRef<{ page: PageKey }>({ page: 'today' });
  const readTasks = useTaskListReader();
  const [collapsed, setCollapsed] = useState(false);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [assistantOpen, setAssistantOpen] = useState(false);
  useStartupJobs();
  useUndoKeys();

  const go = useCallback(
    (key: string) => {
      const info = pageFor(key);
      setDrawerOpen(false);
      if (info.key === chosen.current.page) return;
      const choice = { page: info.key };
      chosen.current = choice;
      if (!info.prepare) {
        setShown(choice);
        return;
      }
      // The page before stays on screen until this one is ready, unless another is chosen meanwhile.
      const prepared = info.prepare({ tasks: readTasks() });
      void prepared.ready.then(() => {
        if (chosen.current === choice) setShown({ ...choice, prepared });
      });
    },
    [readTasks],
  );
  const toggleCollapsed = useCallback(() => setCollapsed((c) => !c), []);
  const openDrawer = useCallback(() => setDrawerOpen(true), []);
  const openAssistant = useCallback(() => setAssistantOpen(true), []);
  const closeAssistant = useCallback(() => setAssistantOpen(false), []);
  const returnFocusFromDrawer = useReturnFocus(drawerOpen);
  const pageContext = useMemo<PageContextValue>(() => ({ page, go }), [page, go]);

  // A drawer left open while the window widened must not pop up again when it narrows.
  const [wasNarrow, setWasNarrow] = useState(narrow);
  if (narrow !== wasNarrow) {
    setWasNarrow(narrow);
    if (!narrow) setDrawerOpen(false);
  }

  useEffect(() => {
    // Lets the browser tests measure the time to the first drawn shell.
    requestAnimationFrame(() => performance.mark('dwv-shell-drawn'));
  }, []);

  return (
    <PageContext.Provider value={pageContext}>
      <div className="dwv-shell" data-collapsed={(!narrow && collapsed) || undefined}>
        <SkipLink />
        {narrow ? (
          <Dialog.Root open={drawerOpen} onOpenChange={setDrawerOpen}>
            <Dialog.Portal>
              <Dialog.Overlay className="dwv-scrim dwv-scrim--drawer" />
              <Dialog.Content className="dwv-drawer" aria-describedby={undefined} onCloseAutoFocus={returnFocusFromDrawer}>
                <Dialog.Title className="dwv-visually-hidden">Menu</Dialog.Title>
                <Sidebar collapsed={false} />
              </Dialog.Content>
            </Dialog.Portal>
          </Dialog.Root>
        ) : (
          <aside className="dwv-sidebar">
            <Sidebar collapsed={collapsed} onToggleCollapse={toggleCollapsed} />
          </aside>
        )}
        <div className="dwv-main">
          <TopBar onOpenMenu={narrow ? openDrawer : undefined} onAskAi={openAssistant} />
          <main className="dwv-content" id={CONTENT_ID} tabIndex={-1}>
            <PageView page={page} prepared={shown.prepared} />
          </main>
        </div>
      </div>
      <TaskSheetHost />
      <AssistantSheetHost open={assistantOpen} onClose={closeAssistant} />
    </PageContext.Provider>
  );
}
