import { act, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { fakeStudio } from "../../test-support/fakeStudio";
import { StudioContext, createStudioStore, useStudio, useStudioActions, type StudioHandle } from "./studioContext";

describe("useStudio", () => {
  it("draws a view again only when a member it reads changes", () => {
    const fake = fakeStudio({ tab: "library", busy: false });
    const store = createStudioStore(fake.store.get());
    const handle: StudioHandle = { store, actions: fake.actions };
    const drawn = { tab: 0, busy: 0 };
    function Tab() {
      drawn.tab++;
      return <p>{useStudio("tab").tab}</p>;
    }
    function Busy() {
      drawn.busy++;
      const { busy } = useStudio("busy", "toast");
      const { task } = useStudioActions();
      return <p title={typeof task}>{busy ? "занят" : "свободен"}</p>;
    }
    render(
      <StudioContext value={handle}>
        <Tab />
        <Busy />
      </StudioContext>,
    );
    expect(drawn).toEqual({ tab: 1, busy: 1 });

    // A new snapshot with the same members (an idle poll) draws nothing.
    act(() => store.set({ ...store.get() }));
    expect(drawn).toEqual({ tab: 1, busy: 1 });

    act(() => store.set({ ...store.get(), tab: "settings" }));
    expect(drawn).toEqual({ tab: 2, busy: 1 });
    expect(screen.getByText("settings")).toBeTruthy();

    act(() => store.set({ ...store.get(), busy: true }));
    expect(drawn).toEqual({ tab: 2, busy: 2 });
    expect(screen.getByText("занят")).toBeTruthy();
  });
});
