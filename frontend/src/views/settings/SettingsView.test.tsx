import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { fakeStudio, fakeUpdates } from "../../../test-support/fakeStudio";
import { SettingsView } from "./SettingsView";
import { StudioContext, type StudioHandle } from "../../state/studioContext";

const show = (studio: StudioHandle) =>
  render(
    <StudioContext value={studio}>
      <SettingsView />
    </StudioContext>,
  );

describe("SettingsView", () => {
  it("opens the page the main window keeps, and asks the main window to switch pages", () => {
    const setSettingsTab = vi.fn();
    show(fakeStudio({ settingsTab: "gestures", setSettingsTab }));
    const nav = screen.getByRole("navigation", { name: "Разделы настроек" });
    expect([...nav.querySelectorAll("button")].map((b) => b.textContent)).toEqual([
      "общие",
      "жесты и vfx",
      "донаты",
      "горячие клавиши",
      "диагностика",
    ]);
    expect(screen.getByRole("button", { name: "жесты и vfx" }).getAttribute("aria-current")).toBe("page");
    // Without a scanner the gestures page says what it needs, and its reset waits for one.
    expect(screen.getByText("Запустите сканер, чтобы настраивать жесты и хват.")).toBeTruthy();
    expect((screen.getByRole("button", { name: "По умолчанию" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "диагностика" }));
    expect(setSettingsTab).toHaveBeenCalledWith("diag");
  });

  it("shows the diagnostics page from the shared state, with the update dot and the log key", () => {
    const onOpenLogs = vi.fn();
    const release = { tag: "v9.0.0", notes: "", published_at: null };
    show(fakeStudio({ settingsTab: "diag", onOpenLogs, updates: fakeUpdates({ release, status: "available" }) }));
    expect(screen.getByLabelText("Доступно обновление")).toBeTruthy();
    expect(screen.getByText("Доступна версия v9.0.0")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "открыть журнал" }));
    expect(onOpenLogs).toHaveBeenCalledTimes(1);
  });
});
