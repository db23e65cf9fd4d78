"""The rows a benchmark run prints: one ratio each, with its target and verdict."""


class Results:
    def __init__(self):
        self.rows = []

    def add(self, name, ratio, target, detail):
        """`target` >= 0 is an upper bound, < 0 a lower one, None no target."""
        if target is None:
            bound, verdict = "-", "measured"
        else:
            ok = ratio <= target if target >= 0 else ratio >= -target
            bound = f"<= {target}" if target >= 0 else f">= {-target}"
            verdict = "met" if ok else "NOT met"
        self.rows.append((name, ratio, bound, verdict, detail))
        print(f"{name}: {ratio:.3f} (target {bound}) {verdict}; {detail}", flush=True)
