import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { Segmented, SliderRow, Switch } from "./widgets";

function Slider(props: { onCommit: (v: number) => void; onChange?: (v: number) => void; onReset?: () => void; disabled?: boolean }) {
  const [value, setValue] = useState(0.3);
  return (
    <SliderRow
      label="Аура предмета"
      value={value}
      min={0}
      max={1.5}
      step={0.05}
      format={(v) => `${Math.round(v * 100)}%`}
      disabled={props.disabled}
      onChange={(v) => {
        setValue(v);
        props.onChange?.(v);
      }}
      onCommit={props.onCommit}
      onReset={
        props.onReset &&
        (() => {
          setValue(0.85);
          props.onReset!();
        })
      }
    />
  );
}

describe("SliderRow commits once per gesture", () => {
  it("a drag from 0.3 to 0.7 changes at every step and commits 0.7 once on release", () => {
    const onCommit = vi.fn();
    const onChange = vi.fn();
    render(<Slider onCommit={onCommit} onChange={onChange} />);
    const slider = screen.getByRole("slider", { name: "Аура предмета" });
    for (const v of ["0.4", "0.55", "0.7"]) fireEvent.change(slider, { target: { value: v } });
    expect(onChange.mock.calls.map((c) => c[0])).toEqual([0.4, 0.55, 0.7]);
    expect(onCommit).not.toHaveBeenCalled();
    fireEvent.pointerUp(slider);
    fireEvent.blur(slider);
    expect(onCommit.mock.calls).toEqual([[0.7]]);
    expect(screen.getByText("70%")).toBeTruthy();
  });

  it.each([
    ["pointer-up", (el: Element) => fireEvent.pointerUp(el)],
    ["key-up", (el: Element) => fireEvent.keyUp(el, { key: "ArrowRight" })],
    ["loss of focus", (el: Element) => fireEvent.blur(el)],
  ])("releasing without a change commits nothing (%s)", (_name, release) => {
    const onCommit = vi.fn();
    render(<Slider onCommit={onCommit} />);
    release(screen.getByRole("slider"));
    expect(onCommit).not.toHaveBeenCalled();
  });

  it("a commit after a reset carries the view's value", () => {
    const onCommit = vi.fn();
    const onReset = vi.fn();
    render(<Slider onCommit={onCommit} onReset={onReset} />);
    const slider = screen.getByRole("slider");
    fireEvent.change(slider, { target: { value: "1.2" } });
    fireEvent.click(screen.getByTitle("Сбросить значение"));
    fireEvent.pointerUp(slider);
    expect(onReset).toHaveBeenCalledTimes(1);
    expect(onCommit.mock.calls).toEqual([[0.85]]);
  });

  it("a double-click resets unless disabled", () => {
    const onReset = vi.fn();
    const { unmount } = render(<Slider onCommit={vi.fn()} onReset={onReset} />);
    fireEvent.doubleClick(screen.getByRole("slider"));
    expect(onReset).toHaveBeenCalledTimes(1);
    unmount();
    render(<Slider onCommit={vi.fn()} onReset={onReset} disabled />);
    fireEvent.doubleClick(screen.getByRole("slider"));
    expect(onReset).toHaveBeenCalledTimes(1);
  });
});

describe("Segmented and Switch", () => {
  it("clicking the current option does nothing, another option reports its value", () => {
    const onChange = vi.fn();
    render(<Segmented label="Фильтр журнала" value="all" options={[["all", "все"], ["errors", "ошибки"]]} onChange={onChange} />);
    const all = screen.getByRole("button", { name: "все" });
    expect(all.className).toBe("on");
    expect(all.getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(all);
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "ошибки" }));
    expect(onChange).toHaveBeenCalledWith("errors");
  });

  it("a switch reports a click without a value and shows its state", () => {
    const onChange = vi.fn();
    render(<Switch label="VFX-эффекты" checked onChange={onChange} />);
    const sw = screen.getByRole("switch", { name: "VFX-эффекты" });
    expect(sw.getAttribute("aria-checked")).toBe("true");
    expect(sw.className).toBe("sw on");
    fireEvent.click(sw);
    expect(onChange).toHaveBeenCalledWith();
  });
});
