import { act, render, renderHook, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { ErrorBoundary, VIEW_FAILED_TEXT } from "./ErrorBoundary";
import { useEscapeToClose } from "./useEscapeToClose";
import { useTaskRunner } from "../../state/taskRunner";

describe("useTaskRunner", () => {
  it("refuses a second blocking task while one runs, lets a non-blocking one run, and refreshes after each", async () => {
    const toasts: unknown[] = [];
    const refresh = vi.fn();
    const { result } = renderHook(() => useTaskRunner((t) => toasts.push(t), refresh));
    let finish!: () => void;
    const slow = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const second = vi.fn(async () => {});
    const quick = vi.fn(async () => 5);

    let first!: Promise<boolean>;
    let refused!: boolean;
    let side!: boolean;
    await act(async () => {
      // Started in the same moment, before any redraw.
      first = result.current.task(slow, "Готово.");
      refused = await result.current.task(second);
      side = await result.current.task(quick, { blocking: false, success: (n: number) => `${n} шт.` });
    });
    expect(refused).toBe(false);
    expect(second).not.toHaveBeenCalled();
    expect(side).toBe(true);
    expect(result.current.busy).toBe(true);
    await act(async () => {
      finish();
      expect(await first).toBe(true);
    });
    expect(result.current.busy).toBe(false);
    expect(toasts).toEqual([null, null, { text: "5 шт.", error: false }, { text: "Готово.", error: false }]);
    expect(refresh).toHaveBeenCalledTimes(2);
  });

  it("shows a failure's text, or the generic text for a thrown object", async () => {
    const toasts: unknown[] = [];
    const { result } = renderHook(() => useTaskRunner((t) => toasts.push(t), () => {}));
    await act(async () => {
      expect(await result.current.task(() => Promise.reject("Сканер недоступен."))).toBe(false);
      expect(await result.current.task(() => Promise.reject(new Error("x")))).toBe(false);
    });
    expect(toasts.filter(Boolean)).toEqual([
      { text: "Сканер недоступен.", error: true },
      { text: "Не удалось выполнить действие.", error: true },
    ]);
  });
});

describe("ErrorBoundary", () => {
  function Broken(): never {
    throw new Error("broken view");
  }

  it("keeps a failing view from blanking its neighbours and tries again on another key", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const { rerender } = render(
      <div>
        <header>шапка</header>
        <ErrorBoundary resetKey="a">
          <Broken />
        </ErrorBoundary>
      </div>,
    );
    expect(screen.getByText("шапка")).toBeTruthy();
    expect(screen.getByRole("alert").textContent).toBe(VIEW_FAILED_TEXT);
    rerender(
      <div>
        <header>шапка</header>
        <ErrorBoundary resetKey="b">
          <p>другая вкладка</p>
        </ErrorBoundary>
      </div>,
    );
    expect(screen.getByText("другая вкладка")).toBeTruthy();
  });
});

describe("useEscapeToClose", () => {
  /** Presses Escape on the window; says whether the press came out taken (default prevented). */
  const escape = () => !window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", cancelable: true }));

  it("hands each press to the layer opened last, one layer a press, and leaves a press already taken", () => {
    const closed: string[] = [];
    const layer = (name: string) =>
      renderHook(({ open }) => useEscapeToClose(() => closed.push(name), open), { initialProps: { open: true } });

    const drawer = layer("drawer");
    const question = layer("question");
    expect(escape()).toBe(true);
    expect(closed).toEqual(["question"]);

    // The question went: the next press is the drawer's.
    question.rerender({ open: false });
    expect(escape()).toBe(true);
    expect(closed).toEqual(["question", "drawer"]);

    // Opened again, the question is the last layer once more, above the drawer.
    question.rerender({ open: true });
    expect(escape()).toBe(true);
    expect(closed).toEqual(["question", "drawer", "question"]);

    // A press that a field nearer the focus took is nobody's here.
    const field = (event: KeyboardEvent) => event.preventDefault();
    window.addEventListener("keydown", field, true);
    escape();
    window.removeEventListener("keydown", field, true);
    expect(closed).toEqual(["question", "drawer", "question"]);

    // A layer that goes from the middle leaves the order of the others.
    const menu = layer("menu");
    question.unmount();
    escape();
    menu.unmount();
    escape();
    expect(closed).toEqual(["question", "drawer", "question", "menu", "drawer"]);

    // No layer open: the press is left to the page.
    drawer.unmount();
    expect(escape()).toBe(false);
    expect(closed).toHaveLength(5);
  });
});
