// Keeps a view that fails while drawing from blanking the whole window. React offers this
// only as a class component; it is the page's one class.
import { Component, type ErrorInfo, type ReactNode } from "react";

export const VIEW_FAILED_TEXT = "Не удалось показать этот раздел.";

interface Props {
  children: ReactNode;
  /** A change of this value (another tab, another page) tries drawing the view again. */
  resetKey?: unknown;
  className?: string;
}

interface State {
  failed: boolean;
  key: unknown;
}

export class ErrorBoundary extends Component<Props, State> {
  state: State = { failed: false, key: this.props.resetKey };

  static getDerivedStateFromError(): Partial<State> {
    return { failed: true };
  }

  static getDerivedStateFromProps(props: Props, state: State): Partial<State> | null {
    return props.resetKey !== state.key ? { failed: false, key: props.resetKey } : null;
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.warn("view failed", error, info.componentStack);
  }

  render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return (
      <div className={this.props.className ?? "body"}>
        <p className="error sm" role="alert">
          {VIEW_FAILED_TEXT}
        </p>
      </div>
    );
  }
}
