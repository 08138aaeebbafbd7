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


def auc(positives, negatives, pos_zero=0, neg_zero=0):
    """The chance that a copy's pair outscores an honest pair, ties counting half;
    pos_zero and neg_zero more of each scored 0."""
    n1, n0 = len(positives) + pos_zero, len(negatives) + neg_zero
    if n1 == 0 or n0 == 0:
        return float("nan")
    pos_at, neg_at = {0.0: pos_zero}, {0.0: neg_zero}
    for x in positives:
        pos_at[x] = pos_at.get(x, 0) + 1
    for x in negatives:
        neg_at[x] = neg_at.get(x, 0) + 1
    wins, below = 0.0, 0
    for x in sorted(set(pos_at) | set(neg_at)):
        p, q = pos_at.get(x, 0), neg_at.get(x, 0)
        wins += p * (below + q / 2)
        below += q
    return wins / (n1 * n0)


def measure(corpus, labels, rows):
    """Every pair within a language group counts; those not in rows scored 0. The
    pairs are never listed one by one: 10,000 sources make 50 million of them."""
    groups = {n: group_of(corpus, n) for n in labels}
    members, families = {}, {}
    for n, g in groups.items():
        if g is not None:
            members[g] = members.get(g, 0) + 1
            if labels[n] != "-":
                families[(g, labels[n])] = families.get((g, labels[n]), 0) + 1
    all_pairs = sum(k * (k - 1) // 2 for k in members.values())
    copies = sum(k * (k - 1) // 2 for k in families.values())
    pos, neg, wrong = [], [], []
    tp = fp = 0
    has_flags = False
    for row in rows:
        a, b = row[0], row[1]
        if groups.get(a) is None or groups.get(a) != groups.get(b):
            continue
        copy = labels[a] != "-" and labels[a] == labels[b]
        s = float(row[2])
        (pos if copy else neg).append(s)
        if len(row) > 3:
            has_flags = True
            f = row[3] == "yes"
            tp += copy and f
            fp += (not copy) and f
            if f and not copy:
                wrong.append((a, b, s, "false alarm"))
    # the pairs not listed scored 0
    pos_zero, neg_zero = copies - len(pos), all_pairs - copies - len(neg)
    result = {"pairs": all_pairs, "copies": copies, "auc": auc(pos, neg, pos_zero, neg_zero),
              "highest_honest": max(neg, default=0.0), "lowest_copy": min(pos, default=0.0) if pos_zero == 0 else 0.0}
    if has_flags:
        result["precision"] = tp / (tp + fp) if tp + fp else 1.0
        result["recall"] = tp / copies if copies else 1.0
        result["false_alarms"] = len(wrong)
        result["wrong"] = wrong[:5]
    return result


def main():
    corpus, labels_path, scores_path = sys.argv[1:4]
    rows = list(csv.reader(open(scores_path, encoding="utf-8", newline="")))[1:]
    r = measure(corpus, read_labels(labels_path), rows)
    print("pairs %d (copies %d)  ROC AUC %.3f  highest honest %.3f  lowest copy %.3f" %
          (r["pairs"], r["copies"], r["auc"], r["highest_honest"], r["lowest_copy"]))
    if "precision" in r:
        print("at its threshold: precision %.2f  recall %.2f" % (r["precision"], r["recall"]))
        if r["false_alarms"]:
            print("false alarms %d, such as %s" % (r["false_alarms"],
                                                  ", ".join("%s-%s (%.3f)" % (a, b, s) for a, b, s, _ in r["wrong"])))


if __name__ == "__main__":
    main()
