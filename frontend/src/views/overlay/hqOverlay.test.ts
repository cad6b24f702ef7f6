import { describe, expect, it } from "vitest";
import { barShare, countdownRef, pollOutcome, remainingAt, timerText } from "./hqOverlay";

describe("HQ overlay countdown", () => {
  it.each([
    [4.2, 0, "5 с"],
    [4.2, 200, "4 с"],
    [4.2, 4200, "0 с"],
    [1, 5000, "0 с"],
  ])("%f s at the answer, %i ms later reads %s", (seconds, elapsed, text) => {
    const ref = countdownRef(seconds, 10_000);
    expect(timerText(remainingAt(ref, 10_000 + elapsed))).toBe(text);
  });

  it.each([
    [5, 10, 0.5],
    [1, 0, 1],
    [3, 0, 1],
    [0.5, 0, 0.5],
    [0, 10, 0],
    [12, 10, 1],
    [5, "junk", 1],
  ] as const)("remaining %f of total %s fills %f", (remaining, total, share) => {
    expect(barShare(remaining, total)).toBe(share);
  });

  it("treats a missing remaining time as none left", () => {
    expect(remainingAt(countdownRef(undefined, 0), 0)).toBe(0);
  });

  it.each([
    ["an offer shows", 3, 0, false, true, "show-offer"],
    ["no offer hides", 3, 0, false, false, "hide"],
    ["a poll started before the window was shown does not hide it", 3, 3, false, false, "ignore"],
    ["a poll started after the showing hides", 4, 3, false, false, "hide"],
    ["an older poll with an offer still shows it", 2, 3, false, true, "show-offer"],
    ["during an upgrade nothing replaces the card", 9, 0, true, false, "ignore"],
    ["during an upgrade an offer does not replace it either", 9, 0, true, true, "ignore"],
  ] as const)("%s", (_name, poll, shownAfter, upgrading, hasOffer, outcome) => {
    expect(pollOutcome(poll, shownAfter, upgrading, hasOffer)).toBe(outcome);
  });
});
