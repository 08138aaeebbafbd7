#!/usr/bin/env python3
"""Measures a detector's scores against a labelled corpus.

score.py LABELS SCORES [--flagged]: LABELS lists "contestant family" lines (family
"-" for a solution written on its own; # comments); SCORES is a CSV of
contestant_a,contestant_b,score[,flagged,...] (grade's similarity.csv, or the same
columns from another detector). Pairs are those within a language group; a pair
missing from SCORES scored 0. Prints ROC AUC, and precision and recall at the
detector's own flags (the flagged column) when it has them."""
import csv
import os
import sys

GROUPS = {".c": "c", ".cpp": "c", ".cc": "c", ".cxx": "c", ".pas": "pascal", ".py": "python"}


def read_labels(path):
    labels = {}
    for line in open(path, encoding="utf-8"):
        words = line.split()
        if words and not words[0].startswith("#"):
            labels[words[0]] = words[1]
    return labels


def group_of(corpus, name):
    entry = os.path.join(corpus, name)
    files = os.listdir(entry) if os.path.isdir(entry) else [name]
    for f in files:
        g = GROUPS.get(os.path.splitext(f)[1])
        if g:
            return g
    return None


def auc(positives, negatives):
    """The chance that a copy's pair outscores an honest pair, ties counting half."""
    if not positives or not negatives:
        return float("nan")
    ranked = sorted([(s, 1) for s in positives] + [(s, 0) for s in negatives])
    rank_sum, i = 0.0, 0
    while i < len(ranked):
        j = i
        while j < len(ranked) and ranked[j][0] == ranked[i][0]:
            j += 1
        mid = (i + j + 1) / 2
        rank_sum += mid * sum(1 for k in range(i, j) if ranked[k][1] == 1)
        i = j
    n1, n0 = len(positives), len(negatives)
    return (rank_sum - n1 * (n1 + 1) / 2) / (n1 * n0)


def measure(corpus, labels, rows):
    names = sorted(labels)
    groups = {n: group_of(corpus, n) for n in names}
    scores, flags = {}, {}
    for row in rows:
        key = tuple(sorted((row[0], row[1])))
        scores[key] = float(row[2])
        if len(row) > 3:
            flags[key] = row[3] == "yes"
    pos, neg = [], []
    tp = fp = fn = 0
    wrong = []
    for i, a in enumerate(names):
        for b in names[i + 1:]:
            if groups[a] is None or groups[a] != groups[b]:
                continue
            copy = labels[a] != "-" and labels[a] == labels[b]
            s = scores.get((a, b), 0.0)
            (pos if copy else neg).append(s)
            f = flags.get((a, b), False)
            tp += copy and f
            fp += (not copy) and f
            fn += copy and not f
            if copy != f and flags:
                wrong.append((a, b, s, "missed" if copy else "false alarm"))
    result = {"pairs": len(pos) + len(neg), "copies": len(pos), "auc": auc(pos, neg),
              "highest_honest": max(neg, default=0.0), "lowest_copy": min(pos, default=0.0)}
    if flags:
        result["precision"] = tp / (tp + fp) if tp + fp else 1.0
        result["recall"] = tp / (tp + fn) if tp + fn else 1.0
        result["wrong"] = wrong
    return result


def main():
    corpus, labels_path, scores_path = sys.argv[1:4]
    rows = list(csv.reader(open(scores_path, encoding="utf-8", newline="")))[1:]
    r = measure(corpus, read_labels(labels_path), rows)
    print("pairs %d (copies %d)  ROC AUC %.3f  highest honest %.3f  lowest copy %.3f" %
          (r["pairs"], r["copies"], r["auc"], r["highest_honest"], r["lowest_copy"]))
    if "precision" in r:
        print("at its threshold: precision %.2f  recall %.2f" % (r["precision"], r["recall"]))
        for a, b, s, what in r["wrong"]:
            print("  %s: %s, %s (%.3f)" % (what, a, b, s))


if __name__ == "__main__":
    main()
