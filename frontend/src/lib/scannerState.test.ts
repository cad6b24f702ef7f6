import { describe, expect, it } from "vitest";
import { busyLabel, itemInHand, runningHqJob } from "./scannerState";

describe("state document", () => {
  const state = {
    visible: "123456789012345679",
    items: [
      { id: "123456789012345678", name: "left" },
      { id: "123456789012345679", name: "right" },
    ],
    hq_jobs: [
      { item_id: 1, status: "error", name: "broken" },
      { item_id: 2, status: "generating", name: "mug" },
    ],
    status: "judging",
  };
  it("finds the item in hand by its exact id and the running HQ job", () => {
    expect(itemInHand(state)?.name).toBe("right");
    expect(itemInHand({ ...state, visible: null })).toBeNull();
    expect(runningHqJob(state)?.name).toBe("mug");
    expect(busyLabel(state)).toBe("распознавание…");
    expect(busyLabel({ status: "idle" })).toBeNull();
    expect(busyLabel({ status: "toString" })).toBeNull();
  });
});
