// Page model of the frame, so the tests read as what a person does.
export class ShellPage {
  constructor(page, base) {
    this.page = page;
    this.base = base;
  }

  async open(query = '?demo') {
    await this.page.goto(`${this.base}/${query}`);
    await this.nav().waitFor();
  }

  nav() {
    return this.page.getByRole('navigation', { name: 'Pages' });
  }

  navButton(label) {
    return this.nav().getByRole('button', { name: label });
  }

  async title() {
    return this.page.locator('.dwv-topbar__title').textContent();
  }

  /** Waits until the top bar names `label`: a page that loads its lists first shows once they are in. */
  async waitForTitle(label) {
    await this.page.locator('.dwv-topbar__title').getByText(label, { exact: true }).waitFor();
  }

  async current() {
    return this.nav().locator('[aria-current="page"]').textContent();
  }

  sidebar() {
    return this.page.locator('aside.dwv-sidebar');
  }

  drawer() {
    return this.page.locator('.dwv-drawer');
  }

  toasts() {
    return this.page.locator('.dwv-toast');
  }

  async addTask(text) {
    const field = this.page.getByRole('textbox', { name: 'New task' });
    await field.fill(text);
    await field.press('Enter');
  }

  root(name) {
    return this.page.evaluate((key) => document.documentElement.dataset[key], name);
  }

  /** Moves the pointer to an empty spot, so no hover or tooltip shows in a screenshot. */
  async restPointer() {
    await this.page.mouse.move(700, 500);
  }
}

/** Runs in the page: the sRGB colour (0-255, alpha 0-1) of any CSS colour, via a 1x1 canvas. */
export function installColourProbe() {
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 1;
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  const rgba = (css) => {
    ctx.clearRect(0, 0, 1, 1);
    ctx.fillStyle = '#000';
    ctx.fillStyle = css;
    ctx.fillRect(0, 0, 1, 1);
    const [r, g, b, a] = ctx.getImageData(0, 0, 1, 1).data;
    return [r, g, b, a / 255];
  };
  const luminance = ([r, g, b]) => {
    const lin = (c) => ((c /= 255) <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
  };
  // The colour behind an element: its own background and its ancestors', composited from the top.
  const background = (el) => {
    const layers = [];
    for (let node = el; node; node = node.parentElement) layers.push(rgba(getComputedStyle(node).backgroundColor));
    return layers.reverse().reduce(
      (under, [r, g, b, a]) => [r * a + under[0] * (1 - a), g * a + under[1] * (1 - a), b * a + under[2] * (1 - a)],
      [255, 255, 255],
    );
  };
  window.__contrast = (el) => {
    const fg = rgba(getComputedStyle(el).color);
    const [l1, l2] = [luminance(fg), luminance(background(el))].sort((a, b) => b - a);
    return (l1 + 0.05) / (l2 + 0.05);
  };
  window.__rgba = rgba;
}
