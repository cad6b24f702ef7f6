// Checked indexing for tests: a missing element fails the test with where and why, instead
// of a later "cannot read properties of undefined" far from the cause.

/** The element at `index` (negative counts from the end); throws when there is none. */
export function at<T>(list: ArrayLike<T>, index: number): T {
  const i = index < 0 ? list.length + index : index;
  if (!Number.isInteger(i) || i < 0 || i >= list.length) {
    throw new Error(`no element at index ${index}: the list holds ${list.length}`);
  }
  return list[i] as T;
}
