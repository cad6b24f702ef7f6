// What a view that this build does not have yet shows instead: a plain note, nothing pretend.
export const NOT_BUILT_TEXT = "Этот раздел появится в следующей версии Pelmox.";

export function Placeholder({ title, className = "body" }: { title: string; className?: string }) {
  return (
    <div className={`${className} placeholder`}>
      <div className="placeholder-card">
        <h2>{title}</h2>
        <p className="note">{NOT_BUILT_TEXT}</p>
      </div>
    </div>
  );
}
