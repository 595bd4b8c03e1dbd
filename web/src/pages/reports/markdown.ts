// The report as Markdown text, for the clipboard and for a saved file.
import { formatDuration } from '../../data/format';
import type { Report } from '../../data/types';
import { estimateWords } from './estimates';
import { NO_PROJECT, type ReportFigures } from './figures';

const short = (seconds: number) => formatDuration(seconds, 'short');

export function reportMarkdown(heading: string, report: Report, figures: ReportFigures): string {
  const lines = [
    `# ${heading}`,
    '',
    `**Done:** ${report.done.length} · **Time tracked:** ${short(figures.total)} · **Added:** ${report.added}`,
    '',
  ];
  if (figures.projects.some((p) => p.seconds > 0)) {
    lines.push('## Time by project', '');
    for (const project of figures.projects) lines.push(`- ${project.name}: ${short(project.seconds)}`);
    lines.push('');
  }
  if (report.done.length > 0) {
    lines.push('## Done', '');
    for (const group of figures.done) {
      lines.push(`### ${group.project}`, '');
      for (const task of group.tasks) {
        const tracked = figures.byTask.get(task.id) ?? 0;
        lines.push(tracked > 0 ? `- ${task.title} (${short(tracked)})` : `- ${task.title}`);
      }
      lines.push('');
    }
  }
  const { estimates } = report;
  if (estimates.tasks > 0) {
    lines.push('## Estimates', '', estimateWords(estimates.estimated_minutes, estimates.tracked_seconds), '');
    for (const p of estimates.projects) lines.push(`- ${p.project || NO_PROJECT}: ${estimateWords(p.estimated_minutes, p.tracked_seconds)}`);
    lines.push('', '### Furthest off', '');
    for (const t of estimates.furthest) lines.push(`- ${t.title}: ${estimateWords(t.estimated_minutes, t.tracked_seconds)}`);
    lines.push('');
  }
  if (report.overdue.length > 0) {
    lines.push('## Still open and overdue', '');
    for (const task of report.overdue) lines.push(task.project ? `- ${task.title} (${task.project})` : `- ${task.title}`);
    lines.push('');
  }
  return lines.join('\n');
}
