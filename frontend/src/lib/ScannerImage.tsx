import { useEffect, useRef, useState } from "react";
import { apiGetImageDataUrl } from "./commands";
import { Box } from "./icons";

export const IMAGE_CACHE_LIMIT = 72;

/** Scanner image path → promise of its data URL, shared by the whole page, oldest first. */
export const imageCache = new Map<string, Promise<string>>();

/**
 * The load for `path`: the cached promise, or a new load (pushing out the oldest entry when
 * the cache is full). A failed load leaves the cache, so the next request tries again.
 */
export function loadScannerImage(path: string): Promise<string> {
  const cached = imageCache.get(path);
  if (cached) return cached;
  while (imageCache.size >= IMAGE_CACHE_LIMIT) {
    const oldest = imageCache.keys().next().value as string;
    imageCache.delete(oldest);
  }
  const load = apiGetImageDataUrl(path);
  imageCache.set(path, load);
  load.catch(() => {
    if (imageCache.get(path) === load) imageCache.delete(path);
  });
  return load;
}

export interface ScannerImageProps {
  path?: string | null;
  className?: string;
  lazy?: boolean;
}

/** A scanner image loaded through the native side; a box placeholder until it has loaded. */
export function ScannerImage({ path, className, lazy = false }: ScannerImageProps) {
  // A lazy element counts as visible once its placeholder has met the viewport; without an
  // observer to tell, at once.
  const [intersected, setIntersected] = useState(false);
  const visible = !lazy || intersected || typeof IntersectionObserver === "undefined";
  const [shown, setShown] = useState<{ path: string; url: string } | null>(null);
  const placeholder = useRef<HTMLSpanElement>(null);

  useEffect(() => {
    if (visible) return;
    const node = placeholder.current;
    if (!node) return;
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((entry) => entry.isIntersecting)) {
        observer.disconnect();
        setIntersected(true);
      }
    });
    observer.observe(node);
    return () => observer.disconnect();
  }, [visible]);

  useEffect(() => {
    if (!visible || !path) return;
    let current = true;
    loadScannerImage(path).then(
      (url) => {
        if (current) setShown({ path, url });
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [visible, path]);

  const base = className ?? "";
  if (path && shown && shown.path === path) {
    return <img className={className} src={shown.url || undefined} alt="" draggable={false} />;
  }
  return (
    <span ref={placeholder} className={base ? `${base} empty-image` : "empty-image"} aria-hidden="true">
      <Box size={18} strokeWidth={1.5} />
    </span>
  );
}
