// A drop-down opened from the pad: the page's own <select> chosen from in place, Up and Down
// stepping its options (each step applied at once, as the keyboard's arrows do on a closed
// select), A keeping the choice, B putting back the one it had. The engine's own pop-up list is
// a window of its own that the pad cannot reach.

export class PadDropdown {
  #open: { select: HTMLSelectElement; was: string } | null = null;

  get current(): HTMLSelectElement | null {
    // A drop-down that lost the focus (a click elsewhere, a dialog) is no longer open.
    if (this.#open && document.activeElement !== this.#open.select) this.#finish();
    return this.#open?.select ?? null;
  }

  open(select: HTMLSelectElement): void {
    this.#finish();
    this.#open = { select, was: select.value };
    select.setAttribute('data-pad-open', '');
  }

  /** One option up or down, over disabled ones; false at either end. */
  step(by: 1 | -1): boolean {
    const select = this.current;
    if (!select) return false;
    const options = [...select.options];
    for (let i = select.selectedIndex + by; i >= 0 && i < options.length; i += by) {
      if (options[i].disabled) continue;
      select.selectedIndex = i;
      changed(select);
      return true;
    }
    return false;
  }

  /** Closes it, keeping the choice or putting back the value it had when opened. */
  close(keep: boolean): void {
    const open = this.#open;
    if (!open) return;
    if (!keep && open.select.value !== open.was) {
      open.select.value = open.was;
      changed(open.select);
    }
    this.#finish();
  }

  #finish() {
    this.#open?.select.removeAttribute('data-pad-open');
    this.#open = null;
  }
}

function changed(select: HTMLSelectElement) {
  select.dispatchEvent(new Event('input', { bubbles: true }));
  select.dispatchEvent(new Event('change', { bubbles: true }));
}
