import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const loads = vi.hoisted(() => ({
  open: new Map<string, Array<{ resolve: (url: string) => void; reject: (e: unknown) => void }>>(),
  count: 0,
}));
vi.mock("./commands", () => ({
  apiGetImageDataUrl: (path: string) =>
    new Promise<string>((resolve, reject) => {
      loads.count++;
      const list = loads.open.get(path) ?? [];
      list.push({ resolve, reject });
      loads.open.set(path, list);
    }),
}));

import { IMAGE_CACHE_LIMIT, ScannerImage, imageCache, loadScannerImage } from "./ScannerImage";

const settle = async (path: string, outcome: { url?: string; error?: unknown }) => {
  const next = loads.open.get(path)!.shift()!;
  await act(async () => {
    if ("error" in outcome) next.reject(outcome.error);
    else next.resolve(outcome.url!);
  });
};

beforeEach(() => {
  imageCache.clear();
  loads.open.clear();
  loads.count = 0;
});
afterEach(() => imageCache.clear());

describe("the shared image cache", () => {
  it("shares one load per path", () => {
    const a = loadScannerImage("items/1/clean.png");
    const b = loadScannerImage("items/1/clean.png");
    expect(a).toBe(b);
    expect(loads.count).toBe(1);
  });

  it("the 73rd path pushes out the first, which then loads anew", () => {
    for (let i = 1; i <= IMAGE_CACHE_LIMIT + 1; i++) loadScannerImage(`p${i}`);
    expect(imageCache.size).toBe(IMAGE_CACHE_LIMIT);
    expect(imageCache.has("p1")).toBe(false);
    expect(imageCache.has("p2")).toBe(true);
    loadScannerImage("p1");
    expect(loads.count).toBe(IMAGE_CACHE_LIMIT + 2);
    expect(imageCache.has("p2")).toBe(false);
  });

  it("a failed load leaves the cache so that the next request tries again", async () => {
    const failed = loadScannerImage("p").catch(() => {});
    await settle("p", { error: "Сканер недоступен." });
    await failed;
    expect(imageCache.has("p")).toBe(false);
    loadScannerImage("p");
    expect(loads.count).toBe(2);
  });

  it("a stale failure does not remove a newer load of the same path", async () => {
    const first = loadScannerImage("p").catch(() => {});
    imageCache.delete("p"); // pushed out meanwhile
    const second = loadScannerImage("p");
    await settle("p", { error: "x" });
    await first;
    expect(imageCache.get("p")).toBe(second);
  });
});

describe("ScannerImage", () => {
  it("shows the placeholder until the image has loaded, then the image", async () => {
    const { container } = render(<ScannerImage path="a.png" className="thumb" />);
    const placeholder = container.querySelector("span.thumb.empty-image");
    expect(placeholder?.getAttribute("aria-hidden")).toBe("true");
    expect(placeholder?.querySelector("svg")).not.toBeNull();
    await settle("a.png", { url: "data:image/png;base64,AAAA" });
    const img = container.querySelector("img.thumb")!;
    expect(img.getAttribute("src")).toBe("data:image/png;base64,AAAA");
    expect(img.getAttribute("alt")).toBe("");
    expect(img.getAttribute("draggable")).toBe("false");
  });

  it("an empty data URL shows an image without a source", async () => {
    const { container } = render(<ScannerImage path="none.png" />);
    await settle("none.png", { url: "" });
    const img = container.querySelector("img")!;
    expect(img).not.toBeNull();
    expect(img.getAttribute("src")).toBeNull();
  });

  it("after a change of path shows the placeholder until the new image arrives, never the old one", async () => {
    const { container, rerender } = render(<ScannerImage path="a" />);
    await settle("a", { url: "data:a" });
    rerender(<ScannerImage path="b" />);
    expect(container.querySelector("img")).toBeNull();
    expect(container.querySelector(".empty-image")).not.toBeNull();
    await settle("b", { url: "data:b" });
    expect(container.querySelector("img")!.getAttribute("src")).toBe("data:b");
  });

  it("a load for a path no longer shown is not displayed", async () => {
    const { container, rerender } = render(<ScannerImage path="a" />);
    rerender(<ScannerImage path="b" />);
    await settle("a", { url: "data:a" });
    expect(container.querySelector("img")).toBeNull();
  });

  it("without a path shows the placeholder and loads nothing", () => {
    const { container } = render(<ScannerImage />);
    expect(container.querySelector(".empty-image")).not.toBeNull();
    expect(loads.count).toBe(0);
  });

  it("lazy: loads only once the placeholder comes into view", async () => {
    let notify!: (entries: Array<{ isIntersecting: boolean }>) => void;
    const disconnect = vi.fn();
    vi.stubGlobal(
      "IntersectionObserver",
      class {
        constructor(cb: typeof notify) {
          notify = cb;
        }
        observe() {}
        disconnect = disconnect;
      },
    );
    render(<ScannerImage path="lazy.png" lazy />);
    expect(loads.count).toBe(0);
    await act(async () => notify([{ isIntersecting: false }]));
    expect(loads.count).toBe(0);
    await act(async () => notify([{ isIntersecting: true }]));
    expect(loads.count).toBe(1);
    expect(disconnect).toHaveBeenCalled();
    vi.unstubAllGlobals();
  });
});
