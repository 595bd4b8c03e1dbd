/** Names and addresses the interface shows; texts with {name}, {aiName} or {company} take them from here. */
export const product = {
  name: 'Dayweaver',
  company: 'Harrowly',
  aiName: 'Dayweaver AI',
  supportUrl: 'https://harrowly.com/contact',
} as const;

/** Where the app lives on a Mac; shown as the MCP command when the real path cannot be asked for. */
export const DEFAULT_MCP_PATH = '/Applications/Dayweaver.app/Contents/MacOS/dayweaver';
