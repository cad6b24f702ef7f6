export { invoke, invokeSame, listen, getVersion } from "./bridge";
export type { InvokeArgs, NativeEvent, UnlistenFn } from "./bridge";
export { parseJson, stringifyJson, JsonInteger } from "./json";
