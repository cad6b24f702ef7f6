import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState, type ReactElement } from "react";
import { describe, expect, it, vi } from "vitest";
import { Button, Input, Select } from "./controls";

// Each control as its owner draws it, disabled from outside (a task that runs), with its own
// handlers counted. `use` is what a user does to it; `value` what it shows afterwards.
interface Row {
  control: string;
  draw: (disabled: boolean, handler: () => void) => ReactElement;
  use: (element: HTMLElement) => void;
  value?: (element: HTMLElement) => string | boolean;
  shown?: string | boolean;
}

const rows: Row[] = [
  {
    control: "a key pressed by Enter or clicked",
    draw: (disabled, handler) => (
      <Button type="button" disabled={disabled} onClick={handler} onKeyDown={handler}>
        Запустить
      </Button>
    ),
    use: (element) => {
      fireEvent.keyDown(element, { key: "Enter" });
      fireEvent.click(element);
    },
  },
  {
    control: "a list whose choice is changed",
    draw: (disabled, handler) => (
      <Select aria-label="Источник" value="obs" disabled={disabled} onChange={handler}>
        <option value="obs">OBS</option>
        <option value="0">Камера 0</option>
      </Select>
    ),
    use: (element) => fireEvent.change(element, { target: { value: "0" } }),
    value: (element) => (element as HTMLSelectElement).value,
    shown: "obs",
  },
  {
    control: "a text field typed into and left by Enter",
    draw: (disabled, handler) => <Input aria-label="Текст" value="утка" disabled={disabled} onChange={handler} onKeyDown={handler} />,
    use: (element) => {
      fireEvent.change(element, { target: { value: "утка2" } });
      fireEvent.keyDown(element, { key: "Enter" });
    },
    value: (element) => (element as HTMLInputElement).value,
    shown: "утка",
  },
  {
    control: "a radio button chosen",
    draw: (disabled, handler) => <Input type="radio" aria-label="Rodin" checked={false} disabled={disabled} onChange={handler} />,
    use: (element) => fireEvent.click(element),
    value: (element) => (element as HTMLInputElement).checked,
    shown: false,
  },
];

/** Draws a control of `row` next to a plain key, with its disabled state in the test's hands. */
function mount(row: Row) {
  const handler = vi.fn();
  let setDisabled: (disabled: boolean) => void = () => undefined;
  function Owner() {
    const [disabled, set] = useState(false);
    setDisabled = set;
    return (
      <>
        {row.draw(disabled, handler)}
        <button type="button">рядом</button>
      </>
    );
  }
  const { container } = render(<Owner />);
  const element = container.firstElementChild as HTMLElement;
  return { element, handler, disable: (disabled: boolean) => act(() => setDisabled(disabled)) };
}

describe("a control disabled while it holds the focus keeps it and ignores its use", () => {
  for (const row of rows) {
    it(`${row.control}: held while focused, disabled for real once the focus left, enabled again after`, () => {
      const { element, handler, disable } = mount(row);
      act(() => element.focus());
      disable(true);
      // Held: focused, announced as disabled, not `disabled` (which would throw the focus away).
      expect(document.activeElement).toBe(element);
      expect(element.getAttribute("aria-disabled")).toBe("true");
      expect(element.hasAttribute("disabled")).toBe(false);
      row.use(element);
      expect(handler).not.toHaveBeenCalled();
      if (row.value) expect(row.value(element)).toBe(row.shown);
      expect(document.activeElement).toBe(element);

      // The focus leaves: a plain disabled control that Tab passes by.
      act(() => screen.getByRole("button", { name: "рядом" }).focus());
      expect(element.hasAttribute("disabled")).toBe(true);
      expect(element.hasAttribute("aria-disabled")).toBe(false);

      // Enabled again, it works as before.
      disable(false);
      expect(element.hasAttribute("disabled")).toBe(false);
      row.use(element);
      expect(handler).toHaveBeenCalled();
    });
  }

  it("a control disabled without the focus is disabled for real", () => {
    const { element, disable } = mount(rows[0]!);
    disable(true);
    expect(element.hasAttribute("disabled")).toBe(true);
    expect(element.hasAttribute("aria-disabled")).toBe(false);
  });

  it("a control left only by its window stays held, its own handlers of the focus still called", () => {
    const onFocus = vi.fn();
    const onBlur = vi.fn();
    const { element, disable } = mount({
      ...rows[0]!,
      draw: (disabled) => (
        <Button type="button" disabled={disabled} onFocus={onFocus} onBlur={onBlur}>
          Запустить
        </Button>
      ),
    });
    act(() => element.focus());
    disable(true);
    // The window's blur leaves the key the page's active element.
    act(() => {
      fireEvent.blur(element);
    });
    expect(document.activeElement).toBe(element);
    expect(element.getAttribute("aria-disabled")).toBe("true");
    expect(element.hasAttribute("disabled")).toBe(false);
    expect(onFocus).toHaveBeenCalledTimes(1);
    expect(onBlur).toHaveBeenCalledTimes(1);
  });
});
