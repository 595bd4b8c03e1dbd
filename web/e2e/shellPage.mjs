// Page model of the frame, so the tests read as what a person does.
export class ShellPage {
  constructor(page, base) {
    this.page = page;
    this.base = base;
  }

  async open(query = '?demo') {
    await this.page.goto(`${this.base}/${query}`);
  }

  spinner() {
    return this.page.getByRole('status', { name: 'Opening Dayweaver' });
  }

  async waitForShell() {
    await this.page.getByRole('navigation', { name: 'Pages' }).waitFor();
  }

  title() {
    return this.page.locator('.dwv-topbar__title');
  }

  navButton(label) {
    return this.page.getByRole('navigation', { name: 'Pages' }).getByRole('button', { name: label, exact: false });
  }

  current() {
    return this.page.locator('.dwv-nav__item[aria-current="page"]');
  }

  toasts() {
    return this.page.locator('.dwv-toast');
  }

  async mode() {
    return this.page.evaluate(() => document.documentElement.dataset.mode);
  }

  async theme() {
    return this.page.evaluate(() => document.documentElement.dataset.theme);
  }
}
