// The page's form controls: a button, a select and an input that behave as the bare elements
// do but for one thing. A control disabled while it holds the focus keeps it. The engine drops
// the focus of a `disabled` control, and a user who presses a key twice (a start takes seconds)
// would send the second press to whatever took the focus over. So a control that holds the
// focus when it is disabled is drawn and announced as disabled (`aria-disabled`) and ignores
// every press, click, change and key of its own until it is enabled again; once the focus has
// left it, it is `disabled` for real, and Tab passes it by as before. A focus that leaves with
// the window stays the control's (the page's `activeElement` does not change), so it is still
// held when the window returns.
import { useState, type ButtonHTMLAttributes, type FocusEvent, type InputHTMLAttributes, type Ref, type SelectHTMLAttributes } from "react";

interface FocusHandlers<E> {
  onFocus?: (event: FocusEvent<E>) => void;
  onBlur?: (event: FocusEvent<E>) => void;
}

/** What a control renders with: its own properties, or, while held, only those that are no handler. */
function useHeldFocus<E extends HTMLElement, P extends FocusHandlers<E>>(disabled: boolean, props: P) {
  const [focused, setFocused] = useState(false);
  const held = disabled && focused;
  const own = held ? (Object.fromEntries(Object.entries(props).filter(([key]) => !/^on[A-Z]/.test(key))) as P) : props;
  return {
    held,
    props: {
      ...own,
      disabled: disabled && !held,
      "aria-disabled": held ? true : undefined,
      onFocus: (event: FocusEvent<E>) => {
        setFocused(true);
        props.onFocus?.(event);
      },
      // A blur that leaves the control the page's active element is the window's, not the control's.
      onBlur: (event: FocusEvent<E>) => {
        setFocused(document.activeElement === event.currentTarget);
        props.onBlur?.(event);
      },
    },
  };
}

// A held field keeps the value its owner gives it: its changes reach no handler, and React puts
// the owner's value back after each one.
const ignore = () => undefined;

type ButtonProps = ButtonHTMLAttributes<HTMLButtonElement> & { ref?: Ref<HTMLButtonElement> };

export function Button({ disabled = false, ref, ...rest }: ButtonProps) {
  const { props } = useHeldFocus<HTMLButtonElement, typeof rest>(disabled, rest);
  return <button ref={ref} {...props} />;
}

type SelectProps = SelectHTMLAttributes<HTMLSelectElement> & { ref?: Ref<HTMLSelectElement> };

export function Select({ disabled = false, ref, ...rest }: SelectProps) {
  const { held, props } = useHeldFocus<HTMLSelectElement, typeof rest>(disabled, rest);
  return <select ref={ref} {...props} {...(held ? { onChange: ignore } : {})} />;
}

type InputProps = InputHTMLAttributes<HTMLInputElement> & { ref?: Ref<HTMLInputElement> };

export function Input({ disabled = false, ref, ...rest }: InputProps) {
  const { held, props } = useHeldFocus<HTMLInputElement, typeof rest>(disabled, rest);
  return <input ref={ref} {...props} {...(held ? { onChange: ignore, readOnly: true } : {})} />;
}
