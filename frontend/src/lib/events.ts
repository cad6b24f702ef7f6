// Native events for the views.
import { useEffect, useEffectEvent } from "react";
import { listen, type NativeEvent, type UnlistenFn } from "../native";
import type { DownloadProgress, SetupProgress } from "./types";

/** The native events the page listens to, with their payloads. */
export interface EventPayloads {
  "environment-setup-progress": SetupProgress | string;
  "update-download-progress": DownloadProgress;
  "studio-action-triggered": string;
  "studio-action-error": string;
}
export type EventName = keyof EventPayloads;

/** Subscribes; resolves to the function that ends the subscription. */
export function listenEvent<E extends EventName>(
  event: E,
  handler: (event: NativeEvent<EventPayloads[E]>) => void,
): Promise<UnlistenFn> {
  return listen<EventPayloads[E]>(event, handler);
}

/**
 * Subscribes and gives back at once a function that ends the subscription, whether the
 * subscription has resolved yet or not: a view that goes away before the native side has
 * answered still ends it the moment the answer arrives, and its handler is never called.
 * A failed subscription is ignored (the views keep polling).
 */
export function subscribeEvent<E extends EventName>(
  event: E,
  handler: (event: NativeEvent<EventPayloads[E]>) => void,
): () => void {
  let stopped = false;
  let unlisten: UnlistenFn | null = null;
  listenEvent(event, (e) => {
    if (!stopped) handler(e);
  }).then(
    (fn) => {
      if (stopped) fn();
      else unlisten = fn;
    },
    () => {},
  );
  return () => {
    if (stopped) return;
    stopped = true;
    unlisten?.();
  };
}

/** Listens to `event` while the calling view is shown; the latest handler is always called. */
export function useNativeEvent<E extends EventName>(
  event: E,
  handler: (payload: EventPayloads[E]) => void,
): void {
  const onEvent = useEffectEvent(handler);
  useEffect(() => subscribeEvent(event, (e) => onEvent(e.payload)), [event]);
}
